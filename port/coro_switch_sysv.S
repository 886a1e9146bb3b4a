// Stack switch and coroutine start for the System V x86-64 calling convention.
#if !defined(_WIN32) && defined(__x86_64__)

    .text

// PortCoroStackSwitch(rdi = outgoing record, rsi = incoming stack pointer)
    .globl PortCoroStackSwitch
    .type PortCoroStackSwitch, @function
    .p2align 4
PortCoroStackSwitch:
    .cfi_startproc
    pushq %rbp
    .cfi_adjust_cfa_offset 8
    pushq %rbx
    .cfi_adjust_cfa_offset 8
    pushq %r12
    .cfi_adjust_cfa_offset 8
    pushq %r13
    .cfi_adjust_cfa_offset 8
    pushq %r14
    .cfi_adjust_cfa_offset 8
    pushq %r15
    .cfi_adjust_cfa_offset 8
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    popq %r15
    .cfi_adjust_cfa_offset -8
    popq %r14
    .cfi_adjust_cfa_offset -8
    popq %r13
    .cfi_adjust_cfa_offset -8
    popq %r12
    .cfi_adjust_cfa_offset -8
    popq %rbx
    .cfi_adjust_cfa_offset -8
    popq %rbp
    .cfi_adjust_cfa_offset -8
    ret
    .cfi_endproc
    .size PortCoroStackSwitch, . - PortCoroStackSwitch

// Reached by the first switch's return: r12 = entry, r13 = argument.
    .globl PortCoroTrampoline
    .type PortCoroTrampoline, @function
    .p2align 4
PortCoroTrampoline:
    .cfi_startproc
    // The bottom of a coroutine's stack: backtraces stop here.
    .cfi_undefined rip
    andq $-16, %rsp
#if SKV_SANITIZE
    call PortCoroFiberStarted@PLT
#endif
    movq %r13, %rdi
    call *%r12
    call PortCoroEntryReturned@PLT
    ud2
    .cfi_endproc
    .size PortCoroTrampoline, . - PortCoroTrampoline

    .section .note.GNU-stack, "", @progbits
#endif
