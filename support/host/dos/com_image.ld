/* SPDX-License-Identifier: BSD-2-Clause */
/* A tiny-model .COM image: one segment, the code at offset 100h behind the PSP, entered there.
   The data follows the code; the zero-filled data follows it in the segment but not in the
   file (start.S clears it). The stack grows down from the segment's end towards it. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

DosCommandTail = 0x80;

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
    /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) }
}
