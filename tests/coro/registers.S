// Probes of what a switch keeps: callee-saved registers and the entry stack.
#if !defined(_WIN32) && defined(__x86_64__)
    .text

// uint64_t CoroProbeSwitchKeepsRegisters(CoroutineRecord *target): switches to target with a
// pattern in every callee-saved register; returns a bit per register changed on resumption
// (rbx, rbp, r12, r13, r14, r15 = bits 0 to 5).
    .globl CoroProbeSwitchKeepsRegisters
    .type CoroProbeSwitchKeepsRegisters, @function
CoroProbeSwitchKeepsRegisters:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    movabsq $0x1111111111111111, %rbx
    movabsq $0x2222222222222222, %rbp
    movabsq $0x3333333333333333, %r12
    movabsq $0x4444444444444444, %r13
    movabsq $0x5555555555555555, %r14
    movabsq $0x6666666666666666, %r15
    call CoroProbeSwitch@PLT
    xorl %eax, %eax
    movabsq $0x1111111111111111, %rcx
    cmpq %rcx, %rbx
    je 1f
    orq $1, %rax
1:  movabsq $0x2222222222222222, %rcx
    cmpq %rcx, %rbp
    je 1f
    orq $2, %rax
1:  movabsq $0x3333333333333333, %rcx
    cmpq %rcx, %r12
    je 1f
    orq $4, %rax
1:  movabsq $0x4444444444444444, %rcx
    cmpq %rcx, %r13
    je 1f
    orq $8, %rax
1:  movabsq $0x5555555555555555, %rcx
    cmpq %rcx, %r14
    je 1f
    orq $16, %rax
1:  movabsq $0x6666666666666666, %rcx
    cmpq %rcx, %r15
    je 1f
    orq $32, %rax
1:  addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size CoroProbeSwitchKeepsRegisters, . - CoroProbeSwitchKeepsRegisters

// void CoroProbeSwitchWithGarbage(CoroutineRecord *target): switches to target with other
// values in every callee-saved register, and puts its caller's back on resumption.
    .globl CoroProbeSwitchWithGarbage
    .type CoroProbeSwitchWithGarbage, @function
CoroProbeSwitchWithGarbage:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    movabsq $0x0badbadbadbadbad, %rbx
    movq %rbx, %rbp
    movq %rbx, %r12
    movq %rbx, %r13
    movq %rbx, %r14
    movq %rbx, %r15
    call CoroProbeSwitch@PLT
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size CoroProbeSwitchWithGarbage, . - CoroProbeSwitchWithGarbage

// Coroutine entry: stores its stack pointer at entry in *argument, then goes on in C++.
    .globl CoroProbeEntryStack
    .type CoroProbeEntryStack, @function
CoroProbeEntryStack:
    movq %rsp, (%rdi)
    jmp CoroProbeEntryStackDone@PLT
    .size CoroProbeEntryStack, . - CoroProbeEntryStack

    .section .note.GNU-stack, "", @progbits
#endif
