// SPDX-License-Identifier: BSD-2-Clause
// The start of a .COM program and the handlers of the vectors the run takes. Part of the DOS
// host layer.
//
// DOS loads the image at offset 100h of the PSP's segment, with CS, DS, ES and SS all set to it,
// into a block of memory that may be smaller than the 64 KiB segment. The program checks that
// the block holds image, data and stack (com_image.ld), moves the stack into it and gives back
// the rest. The code the compiler made for -m16 is 32-bit code with size prefixes: it uses ESP
// and passes arguments as 32-bit words, so the stack pointer's upper half must be zero, and
// calls from here are 32-bit calls (calll). Needs a 386 or later.
	.code16
	.section .text.start, "ax"
	.globl _start
_start:
	cld
	// Memory first, before anything is written: PSP offset 2 holds the segment right above the
	// block DOS gave the program. Neither the image's end nor the stack pointer DOS sets says
	// what the block holds (DOSBox sets SP to FFFEh whatever its size), so nothing may touch
	// memory above the image until the block is known to hold data and stack. 8086 code, and
	// no stack yet.
	movw %ds:DosTopOfMemory, %ax
	movw %cs, %bx
	subw %bx, %ax
	cmpw $DosMemoryParagraphs, %ax
	jb .Lno_memory
	movw $__stack_top, %sp
	// A 386 or later, or a line and exit code 1: the flags' bits 12 to 15 stay set on an 8086
	// and clear on a 286 in real mode, while a 386 lets a program set bits 12 to 14.
	pushfw
	popw %ax
	movw %ax, %cx
	orw $0xF000, %ax
	pushw %ax
	popfw
	pushfw
	popw %ax
	pushw %cx
	popfw
	andw $0xF000, %ax
	jz .Lno386
	cmpw $0xF000, %ax
	jne .L386
.Lno386:
	movw $.Lneeds386, %dx
	movb $0x09, %ah
	int $0x21
	movw $0x4C01, %ax
	int $0x21

	// Too little memory: one line on standard error and DOS's "insufficient memory" as the exit
	// code. The stack for the two calls is the command tail's half of the PSP (80h to FFh), which
	// lies inside the block and which this path never reads.
.Lno_memory:
	movw $0x100, %sp
	movw $0x4000, %ax
	movw $2, %bx
	movw $.Lno_memory_line_end - .Lno_memory_line, %cx
	movw $.Lno_memory_line, %dx
	int $0x21
	movw $0x4C08, %ax
	int $0x21

.L386:
	// The block shrinks to what the program uses, so that DOS keeps the rest for others. This
	// can fail only on a memory chain that is already broken, which the program cannot mend:
	// it runs on in the block it has.
	movw $DosMemoryParagraphs, %bx
	movb $0x4A, %ah
	int $0x21
	// The image's zero-filled data: DOS leaves what was in memory there.
	movw $__bss_start, %di
	movw $__bss_end, %cx
	subw %di, %cx
	xorb %al, %al
	rep stosb
	movzwl %sp, %esp
	xorl %ebp, %ebp
	calll DosCommandLine		// argc in EAX, the array in DosArguments
	pushl $DosArguments
	pushl %eax
	calll main
	movb $0x4C, %ah			// main's status, if it ever returns
	int $0x21

.Lneeds386:
	.ascii "This program needs a 386 or later.\r\n$"
.Lno_memory_line:
	.ascii "Not enough memory\r\n"
.Lno_memory_line_end:

	.text
// Int 1Bh: the break key. Raises the console's flag (a 32-bit int) and returns at once.
	.globl DosBreakKeyHandler
DosBreakKeyHandler:
	pushw %ds
	pushw %bx
	pushw %cs
	popw %ds
	movw DosBreakFlagOffset, %bx
	movl $1, (%bx)
	popw %bx
	popw %ds
	iret

// Int 23h: DOS found a Ctrl-C. DOS calls this on the program's own stack, with its services free
// to use: the run ends from here and never returns to DOS's call.
	.globl DosBreakRequestHandler
DosBreakRequestHandler:
	pushw %cs
	popw %ds
	pushw %cs
	popw %es
	cld
	movzwl %sp, %esp
	calll DosBreakRequested

// Int 24h: a critical error. Keeps the device error code (the low byte of DI) and answers
// "fail" (AL=3), so that the service returns with code 83 and no prompt is shown.
	.globl DosCriticalErrorHandler
DosCriticalErrorHandler:
	pushw %ds
	pushw %cs
	popw %ds
	pushw %di
	andw $0x1F, %di
	xchgw %ax, %di
	movb %al, DosDeviceError
	xchgw %ax, %di
	popw %di
	popw %ds
	movb $3, %al
	iret

	.bss
	.globl DosDeviceError
DosDeviceError:
	.byte 0

	// No part of the image is a stack that needs to be executable.
	.section .note.GNU-stack, "", @progbits
