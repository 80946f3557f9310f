# A small test "BIOS" run by the interpreter under the run loop.  Boot code
# lays out the kernel's thread words (process control block pointer at 0x108,
# TCB table at 0x110/0x114), installs the exception vector words at
# 0x80000080 (lui/addiu building the handler address in k0), starts root
# counter 2 with an interrupt on its target and waits for three timer
# interrupts, which the handler acknowledges.  Then thread 0 calls the
# change-thread system call to thread 1 from two calls deep; thread 1 counts,
# switches back, and thread 0 calls through a trampoline and returns.  The run loop then resumes thread 1
# once more (it switched away last), which ends the run by returning.
        .set    noreorder
        .set    noat

        .equ    PCB, 0x80001000
        .equ    TCB0, 0x80001100
        .equ    TCB1, 0x800011C0
        .equ    TCB_BYTES, 384

        .section .text.start, "ax"
        .globl  _start
_start:
        move    $s7, $ra                # the run ends by returning through it
        lui     $t0, 0x8000
        # Process control block, TCB table, current thread = TCB0 (in use).
        lui     $t1, %hi(PCB)
        addiu   $t1, $t1, %lo(PCB)
        sw      $t1, 0x108($t0)
        lui     $t2, %hi(TCB0)
        addiu   $t2, $t2, %lo(TCB0)
        sw      $t2, 0($t1)
        sw      $t2, 0x110($t0)
        addiu   $t3, $zero, TCB_BYTES
        sw      $t3, 0x114($t0)
        addiu   $t4, $zero, 0x4000
        sw      $t4, 0($t2)
        # TCB1: in use, resumes at thread1 with its own stack, SR popped to IEc|IM2.
        lui     $t5, %hi(TCB1)
        addiu   $t5, $t5, %lo(TCB1)
        sw      $t4, 0($t5)
        lui     $t6, %hi(thread1)
        addiu   $t6, $t6, %lo(thread1)
        sw      $t6, 136($t5)
        lui     $t6, 0x801F
        sw      $t6, 12+4*28($t5)       # r29 (sp)
        addiu   $t6, $zero, 0x0404      # SR 0x401 pushed
        sw      $t6, 148($t5)
        # Exception vector: lui k0, %hi(handler); addiu k0, k0, %lo(handler).
        lui     $t6, %hi(handler)
        srl     $t6, $t6, 16
        lui     $t7, 0x3C1A
        or      $t7, $t7, $t6
        sw      $t7, 0x80($t0)
        addiu   $t6, $zero, %lo(handler)
        andi    $t6, $t6, 0xFFFF
        lui     $t7, 0x275A
        or      $t7, $t7, $t6
        sw      $t7, 0x84($t0)
        # Root counter 2: target 0x800 on the system clock, interrupt on target,
        # repeat, reset at target; I_MASK enables line 6.
        lui     $t8, 0x1F80
        addiu   $t9, $zero, 0x0800
        sw      $t9, 0x1128($t8)
        addiu   $t9, $zero, 0x0058
        sw      $t9, 0x1124($t8)
        addiu   $t9, $zero, 0x0040
        sw      $t9, 0x1074($t8)
        # Interrupts on: leave the critical section (system call a0 = 2).
        addiu   $a0, $zero, 2
        syscall 0
        nop
        lui     $s0, %hi(irq_count)
wait_irqs:
        lw      $t0, %lo(irq_count)($s0)
        nop
        sltiu   $t1, $t0, 3
        bne     $t1, $zero, wait_irqs
        nop
        # Interrupts off again (a0 = 1), so the thread switches are alone.
        addiu   $a0, $zero, 1
        syscall 0
        nop
        lui     $s1, %hi(log)
        addiu   $s1, $s1, %lo(log)
        addiu   $t0, $zero, 0x10        # log[0]: thread 0 before the switch
        sw      $t0, 0($s1)
        jal     deep1
        nop
        addiu   $t0, $zero, 0x11        # log[2]: thread 0 after thread 1 switched back
        sw      $t0, 8($s1)
        # A call to a kernel-area address that has no translation and is not
        # interpreted (never written by a guest store): the host test puts a
        # jump trampoline there, or nothing.
        jal     0x80008000
        nop
        jr      $s7
        nop

deep1:
        move    $s2, $ra
        jal     deep2
        nop
        jr      $s2
        nop
deep2:
        move    $s3, $ra
        lui     $a0, %hi(TCB1)
        jal     change_thread
        addiu   $a0, $a0, %lo(TCB1)
        jr      $s3
        nop

# change_thread(tcb): the BIOS's call shape, returns after the switch back.
change_thread:
        move    $a1, $a0
        addiu   $a0, $zero, 3
        syscall 0
        jr      $ra
        nop

thread1:
        lui     $s1, %hi(log)
        addiu   $s1, $s1, %lo(log)
        addiu   $t0, $zero, 0x20        # log[1]: thread 1 ran
        sw      $t0, 4($s1)
        lui     $a0, %hi(TCB0)
        jal     change_thread
        addiu   $a0, $a0, %lo(TCB0)
        addiu   $t0, $zero, 0x21        # log[4]: thread 1 resumed by the run loop
        sw      $t0, 16($s1)
        jr      $zero                   # the thread's code returns: the run ends
        nop

# The trampoline's target.
tramp_target:
        addiu   $t0, $zero, 0x12        # log[3]: reached through the trampoline
        sw      $t0, 12($s1)
        jr      $ra
        nop

# Timer interrupt handler: acknowledge line 6, count, return from exception.
handler:
        lui     $k1, 0x1F80
        addiu   $at, $zero, 0xFFBF      # every line but 6 kept
        sw      $at, 0x1070($k1)
        lui     $k1, %hi(irq_count)
        lw      $at, %lo(irq_count)($k1)
        nop
        addiu   $at, $at, 1
        sw      $at, %lo(irq_count)($k1)
        mfc0    $k0, $14
        nop
        jr      $k0
        rfe

        .data
        .p2align 2
        .globl  irq_count
irq_count:
        .word   0
        .globl  log
log:
        .word   0, 0, 0, 0, 0
