/* SPDX-License-Identifier: BSD-2-Clause */
/* A tiny-model .COM image: one segment, the code at offset 100h behind the PSP, entered there.
   The data follows the code; the zero-filled data follows it in the segment but not in the
   file (start.S clears it). The stack is a fixed reserve right above that, so that everything
   the program touches lies below DosMemoryParagraphs, the memory it checks for at its start and
   keeps (start.S). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

DosTopOfMemory = 0x02;
DosCommandTail = 0x80;
/* The deepest run of the DOS tests used under 700 bytes (the harness measures it); the rest is
   room for whatever interrupt handlers run on the program's stack. */
DosStackBytes = 4096;

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        __bss_end = .;
    }
    .stack (NOLOAD) : ALIGN(16) {
        __stack_bottom = .;
        . += DosStackBytes;
        __stack_top = .;
    }
    DosMemoryParagraphs = __stack_top >> 4;
    /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) }
}

/* The stack pointer starts at __stack_top and must fit a 16-bit register below the segment's
   end. */
ASSERT(__stack_top <= 0xFFF0, "code, data and stack do not fit one 64 KiB segment")
