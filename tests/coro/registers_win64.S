// Probes of what a switch keeps under the Windows x64 convention: the callee-saved general
// and vector registers, and the entry stack.
#if defined(_WIN32)
    .text

// Saves the caller's callee-saved registers in a frame of 10 vector slots and 8 pushes.
.macro save_callee_saved
    pushq %rbx
    .seh_pushreg %rbx
    pushq %rbp
    .seh_pushreg %rbp
    pushq %rdi
    .seh_pushreg %rdi
    pushq %rsi
    .seh_pushreg %rsi
    pushq %r12
    .seh_pushreg %r12
    pushq %r13
    .seh_pushreg %r13
    pushq %r14
    .seh_pushreg %r14
    pushq %r15
    .seh_pushreg %r15
    // 32 bytes of shadow space below the vector slots, 8 to align.
    subq $200, %rsp
    .seh_stackalloc 200
    .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    movaps %xmm\n, 32 + (\n - 6) * 16(%rsp)
    .seh_savexmm %xmm\n, 32 + (\n - 6) * 16
    .endr
    .seh_endprologue
.endm

.macro restore_callee_saved
    .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    movaps 32 + (\n - 6) * 16(%rsp), %xmm\n
    .endr
    addq $200, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rsi
    popq %rdi
    popq %rbp
    popq %rbx
.endm

// Vector register n gets the byte 0x11 * (n - 5) (xmm6 = 0x11..., xmm15 = 0xaa...) in
// every lane, or `garbage` when given.
.macro fill_vectors garbage
    .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    .ifb \garbage
    movabsq $0x0101010101010101 * 0x11 * (\n - 5), %rax
    .else
    movabsq $\garbage, %rax
    .endif
    movq %rax, %xmm\n
    punpcklqdq %xmm\n, %xmm\n
    .endr
.endm

.macro check_general reg, value, bit
    movabsq $\value, %rcx
    cmpq %rcx, %\reg
    je 1f
    orq $\bit, %rax
1:
.endm

.macro check_vector n
    movabsq $0x0101010101010101 * 0x11 * (\n - 5), %rcx
    movq %rcx, %xmm0
    punpcklqdq %xmm0, %xmm0
    pcmpeqb %xmm\n, %xmm0
    pmovmskb %xmm0, %ecx
    cmpl $0xffff, %ecx
    je 1f
    orq $(1 << (\n + 2)), %rax
1:
.endm

// uint64_t CoroProbeSwitchKeepsRegisters(CoroutineRecord *target): switches to target with a
// pattern in every callee-saved register; returns a bit per register changed on resumption
// (rbx, rbp, rdi, rsi, r12 to r15 = bits 0 to 7, xmm6 to xmm15 = bits 8 to 17).
    .globl CoroProbeSwitchKeepsRegisters
    .def CoroProbeSwitchKeepsRegisters; .scl 2; .type 32; .endef
    .p2align 4
CoroProbeSwitchKeepsRegisters:
    .seh_proc CoroProbeSwitchKeepsRegisters
    save_callee_saved
    movabsq $0x1111111111111111, %rbx
    movabsq $0x2222222222222222, %rbp
    movabsq $0x3333333333333333, %rdi
    movabsq $0x4444444444444444, %rsi
    movabsq $0x5555555555555555, %r12
    movabsq $0x6666666666666666, %r13
    movabsq $0x7777777777777777, %r14
    movabsq $0x8888888888888888, %r15
    fill_vectors
    call CoroProbeSwitch
    xorl %eax, %eax
    check_general rbx, 0x1111111111111111, 1
    check_general rbp, 0x2222222222222222, 2
    check_general rdi, 0x3333333333333333, 4
    check_general rsi, 0x4444444444444444, 8
    check_general r12, 0x5555555555555555, 16
    check_general r13, 0x6666666666666666, 32
    check_general r14, 0x7777777777777777, 64
    check_general r15, 0x8888888888888888, 128
    .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    check_vector \n
    .endr
    restore_callee_saved
    ret
    .seh_endproc

// void CoroProbeSwitchWithGarbage(CoroutineRecord *target): switches to target with other
// values in every callee-saved register, and puts its caller's back on resumption.
    .globl CoroProbeSwitchWithGarbage
    .def CoroProbeSwitchWithGarbage; .scl 2; .type 32; .endef
    .p2align 4
CoroProbeSwitchWithGarbage:
    .seh_proc CoroProbeSwitchWithGarbage
    save_callee_saved
    movabsq $0x0badbadbadbadbad, %rbx
    movq %rbx, %rbp
    movq %rbx, %rdi
    movq %rbx, %rsi
    movq %rbx, %r12
    movq %rbx, %r13
    movq %rbx, %r14
    movq %rbx, %r15
    fill_vectors 0x0badbadbadbadbad
    call CoroProbeSwitch
    restore_callee_saved
    ret
    .seh_endproc

// Coroutine entry: stores its stack pointer at entry in *argument, then goes on in C++.
    .globl CoroProbeEntryStack
    .def CoroProbeEntryStack; .scl 2; .type 32; .endef
    .p2align 4
CoroProbeEntryStack:
    movq %rsp, (%rcx)
    jmp CoroProbeEntryStackDone
#endif

#if defined(__ELF__)
    .section .note.GNU-stack, "", @progbits
#endif
