# DeliverEvent (0x2610) and event re-arming (0x26E4) over the GuestEvcb
# table (address at 0x120, size in bytes at 0x124, 28 bytes an entry), and
# the zeroed allocation from heap 0 (0x275C).  Both walks read the table's
# bounds once, on entry.
        .include "check.inc"
        .set    sys_event_table, 0x120      # its size follows at 0x124
        .set    EV_ENABLED, 0x2000          # status: waiting; mode: record the delivery
        .set    EV_DELIVERED, 0x4000
        .set    EV_MODE_CALL, 0x1000        # mode: call fhandler at delivery
        .text
__sect_base:
        FUNC    func_00002610, 0x2610, 212  # a0 = class, a1 = spec; v0 = 0
        AT      0x2610
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $ra, 28($sp)
        lui     $t0, %hi(sys_event_table)   # GUESS: table words through t0
        lw      $s0, %lo(sys_event_table)($t0)     # cursor
        lw      $t0, %lo(sys_event_table + 4)($t0)
        addiu   $s2, $zero, EV_ENABLED
        j       L_deliver_test
        addu    $s1, $s0, $t0               # end
L_deliver_test:
        AT      0x263C
        sltu    $v0, $s0, $s1
        bne     $v0, $zero, L_deliver_entry
        nop
        AT      0x2648                      # v0 = 0 from the test
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32
L_deliver_entry:
        AT      0x2660
        lw      $v0, 4($s0)                 # status
        nop
        bne     $v0, $s2, L_deliver_step
        nop
        AT      0x2670
        lw      $v0, 0($s0)                 # class
        nop
        bne     $v0, $a0, L_deliver_step
        nop
        AT      0x2680
        lw      $v0, 8($s0)                 # spec
        nop
        bne     $v0, $a1, L_deliver_step
        nop
        AT      0x2690
        lw      $v0, 12($s0)                # mode
        nop
        bne     $v0, $s2, L_deliver_mode
        nop
        AT      0x26A0
        addiu   $v0, $zero, EV_DELIVERED
        sw      $v0, 4($s0)
L_deliver_step:
        AT      0x26A8
        j       L_deliver_test
        addiu   $s0, $s0, 28
L_deliver_mode:
        AT      0x26B0
        lw      $v1, 16($s0)                # fhandler
        addiu   $t0, $zero, EV_MODE_CALL
        bne     $v0, $t0, L_deliver_step
        nop
        AT      0x26C0
        beq     $v1, $zero, L_deliver_step
        nop
        AT      0x26C8
        sw      $a1, 36($sp)                # the caller's argument slots
        jalr    $v1
        sw      $a0, 32($sp)
        AT      0x26D4
        lw      $a1, 36($sp)
        lw      $a0, 32($sp)
        b       L_deliver_step
        nop
        ENDF    func_00002610

        FUNC    func_000026E4, 0x26E4, 120  # re-arm: delivered blocks in mode 0x2000 wait again
        AT      0x26E4
        lui     $t0, %hi(sys_event_table)   # GUESS: table words through t0
        lw      $v0, %lo(sys_event_table)($t0)
        lw      $a2, %lo(sys_event_table + 4)($t0)
        addiu   $a3, $zero, EV_DELIVERED
        j       L_rearm_test
        addu    $a2, $v0, $a2
L_rearm_test:
        AT      0x26FC
        sltu    $v1, $v0, $a2
        bne     $v1, $zero, L_rearm_entry
        nop
        AT      0x2708
        jr      $ra
        nop
L_rearm_entry:
        AT      0x2710
        lw      $v1, 4($v0)                 # status
        nop
        bne     $v1, $a3, L_rearm_step
        nop
        AT      0x2720
        lw      $v1, 0($v0)                 # class
        nop
        bne     $v1, $a0, L_rearm_step
        nop
        AT      0x2730
        lw      $v1, 8($v0)                 # spec
        nop
        bne     $v1, $a1, L_rearm_step
        nop
        AT      0x2740
        lw      $v1, 12($v0)                # mode
        addiu   $t0, $zero, EV_ENABLED
        bne     $v1, $t0, L_rearm_step
        nop
        AT      0x2750
        sw      $t0, 4($v0)
L_rearm_step:
        AT      0x2754
        j       L_rearm_test
        addiu   $v0, $v0, 28
        ENDF    func_000026E4

        FUNC    func_0000275C, 0x275C, 64   # a0 x a1 bytes from heap 0, zeroed by A0 0x2B
        AT      0x275C
        mult    $a0, $a1
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        mflo    $s0                         # low 32 bits; no overflow test
        jal     0x2580                      # heap 0 allocate
        addu    $a0, $s0, $zero
        AT      0x2778
        addiu   $t1, $zero, 0x2B
        lw      $ra, 20($sp)
        addu    $a2, $s0, $zero
        lw      $s0, 16($sp)
        addu    $a1, $zero, $zero
        addu    $a0, $v0, $zero
        addiu   $t2, $zero, 0xA0            # GUESS: the vector through t2
        jr      $t2
        addiu   $sp, $sp, 24
        ENDF    func_0000275C
