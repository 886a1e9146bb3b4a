// Stack switch, coroutine start and stack-bound access for the Windows x64 calling convention.
// The unwind data lets exceptions and stack walks pass through these frames.
#if defined(_WIN32)

    .text

// PortCoroStackSwitch(rcx = outgoing record, rdx = incoming stack pointer). Both stacks hold
// the same frame, so the unwind data holds on either side of the switch.
    .globl PortCoroStackSwitch
    .def PortCoroStackSwitch; .scl 2; .type 32; .endef
    .p2align 4
PortCoroStackSwitch:
    .seh_proc PortCoroStackSwitch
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
    subq $168, %rsp
    .seh_stackalloc 168
    movaps %xmm6, 0(%rsp)
    .seh_savexmm %xmm6, 0
    movaps %xmm7, 16(%rsp)
    .seh_savexmm %xmm7, 16
    movaps %xmm8, 32(%rsp)
    .seh_savexmm %xmm8, 32
    movaps %xmm9, 48(%rsp)
    .seh_savexmm %xmm9, 48
    movaps %xmm10, 64(%rsp)
    .seh_savexmm %xmm10, 64
    movaps %xmm11, 80(%rsp)
    .seh_savexmm %xmm11, 80
    movaps %xmm12, 96(%rsp)
    .seh_savexmm %xmm12, 96
    movaps %xmm13, 112(%rsp)
    .seh_savexmm %xmm13, 112
    movaps %xmm14, 128(%rsp)
    .seh_savexmm %xmm14, 128
    movaps %xmm15, 144(%rsp)
    .seh_savexmm %xmm15, 144
    .seh_endprologue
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
    .seh_endproc

// Reached by the first switch's return, 16-byte aligned: r12 = entry, r13 = argument. Its
// frame is the shadow space; the zeroed word above it, read as its return address, ends
// every walk of the coroutine's stack.
    .globl PortCoroTrampoline
    .def PortCoroTrampoline; .scl 2; .type 32; .endef
    .p2align 4
PortCoroTrampoline:
    .seh_proc PortCoroTrampoline
    .seh_handler PortCoroUncaught, @except
    subq $32, %rsp
    .seh_stackalloc 32
    .seh_endprologue
#if SKV_SANITIZE
    call PortCoroFiberStarted
#endif
    movq %r13, %rcx
    call *%r12
    call PortCoroEntryReturned
    ud2
    .seh_endproc

// The trampoline's exception handler (rcx = exception record). A C++ exception no frame of
// the coroutine caught is continued, so the throw returns and the runtime ends the program
// with its message, as on the main stack; anything else goes on to the system.
    .def PortCoroUncaught; .scl 3; .type 32; .endef
    .p2align 4
PortCoroUncaught:
    movl $1, %eax                 // ExceptionContinueSearch
    cmpl $0x20474343, 0(%rcx)     // libgcc's code for a C++ throw
    jne 1f
    testl $1, 4(%rcx)             // not continuable
    jnz 1f
    xorl %eax, %eax               // ExceptionContinueExecution
1:  ret

// PortCoroTibGet(rcx = four words): stack base, stack limit, deallocation stack, exception list.
    .globl PortCoroTibGet
    .def PortCoroTibGet; .scl 2; .type 32; .endef
    .p2align 4
PortCoroTibGet:
    movq %gs:0x08, %rax
    movq %rax, 0(%rcx)
    movq %gs:0x10, %rax
    movq %rax, 8(%rcx)
    movq %gs:0x1478, %rax
    movq %rax, 16(%rcx)
    movq %gs:0x00, %rax
    movq %rax, 24(%rcx)
    ret

// PortCoroTibSet(rcx = four words), in the order of PortCoroTibGet.
    .globl PortCoroTibSet
    .def PortCoroTibSet; .scl 2; .type 32; .endef
    .p2align 4
PortCoroTibSet:
    movq 0(%rcx), %rax
    movq %rax, %gs:0x08
    movq 8(%rcx), %rax
    movq %rax, %gs:0x10
    movq 16(%rcx), %rax
    movq %rax, %gs:0x1478
    movq 24(%rcx), %rax
    movq %rax, %gs:0x00
    ret
#endif
