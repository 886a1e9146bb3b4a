// Stack switch, coroutine start and stack-bound access for the Windows x64 calling convention.
#if defined(_WIN32)

    .text

// PortCoroStackSwitch(rcx = outgoing record, rdx = incoming stack pointer)
    .globl PortCoroStackSwitch
    .p2align 4
PortCoroStackSwitch:
    pushq %rbx
    pushq %rbp
    pushq %rdi
    pushq %rsi
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $168, %rsp
    movaps %xmm6, 0(%rsp)
    movaps %xmm7, 16(%rsp)
    movaps %xmm8, 32(%rsp)
    movaps %xmm9, 48(%rsp)
    movaps %xmm10, 64(%rsp)
    movaps %xmm11, 80(%rsp)
    movaps %xmm12, 96(%rsp)
    movaps %xmm13, 112(%rsp)
    movaps %xmm14, 128(%rsp)
    movaps %xmm15, 144(%rsp)
    movq %rsp, (%rcx)
    movq %rdx, %rsp
    movaps 0(%rsp), %xmm6
    movaps 16(%rsp), %xmm7
    movaps 32(%rsp), %xmm8
    movaps 48(%rsp), %xmm9
    movaps 64(%rsp), %xmm10
    movaps 80(%rsp), %xmm11
    movaps 96(%rsp), %xmm12
    movaps 112(%rsp), %xmm13
    movaps 128(%rsp), %xmm14
    movaps 144(%rsp), %xmm15
    addq $168, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rsi
    popq %rdi
    popq %rbp
    popq %rbx
    ret

// Reached by the first switch's return: r12 = entry, r13 = argument.
    .globl PortCoroTrampoline
    .p2align 4
PortCoroTrampoline:
    movq %r13, %rcx
    andq $-16, %rsp
    subq $32, %rsp
#if SKV_SANITIZE
    call PortCoroFiberStarted
#endif
    call *%r12
    call PortCoroEntryReturned
    ud2

// PortCoroTibGet(rcx = three words): stack base, stack limit, deallocation stack.
    .globl PortCoroTibGet
    .p2align 4
PortCoroTibGet:
    movq %gs:0x08, %rax
    movq %rax, 0(%rcx)
    movq %gs:0x10, %rax
    movq %rax, 8(%rcx)
    movq %gs:0x1478, %rax
    movq %rax, 16(%rcx)
    ret

// PortCoroTibSet(rcx = three words), in the order of PortCoroTibGet.
    .globl PortCoroTibSet
    .p2align 4
PortCoroTibSet:
    movq 0(%rcx), %rax
    movq %rax, %gs:0x08
    movq 8(%rcx), %rax
    movq %rax, %gs:0x10
    movq 16(%rcx), %rax
    movq %rax, %gs:0x1478
    ret
#endif
