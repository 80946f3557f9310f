# Root counter interrupt elements (0x1A74-0x1D9C: test and acknowledge
# routine of counters 3, 2, 1, 0 as chain check and service functions, the
# set-up and the flag swap), the hardware interrupt acknowledge flags and
# dispatcher installation (0x1CA0, 0x1CC8), and the root counter register
# services (0x1DA0-0x1EB4).  Counter 3 is the vertical blank.
        .include "check.inc"
        .set    io_base, 0xBF800000         # I_STAT at +0x1070, I_MASK +0x1074, counters +0x1100
        .set    counter_flags, 0x64FC       # acknowledge flags of counters 0 to 3
        .set    irq_ack_flags, 0x650C       # acknowledge flags of I_STAT lines 0 to 10
        .set    irq_ack_flags_end, 0x6538
        .set    counter_records, 0x45EC     # chain records of counters 0 to 3, 16 bytes each
        .set    irq_event_record, 0x462C
        .set    counter_irq_masks, 0xBFC0A2CC
        .set    return_from_exception, 0x29CC
        .set    deliver_event, 0x2610
        .set    chain_link, 0x1EB8
        .text
__sect_base:
        # Test routine of counters 3, 2, 1: delivers 0xF2000000 + n / 2 when
        # the counter's line is enabled and pending; v0 = 1, else 0.
        .macro  COUNTER_TEST name, start, bit, n
        FUNC    \name, \start, 88
        AT      \start
        lui     $v1, %hi(io_base)
        lw      $v0, 0x1074($v1)            # I_MASK
        nop
        andi    $v0, $v0, \bit
        beq     $v0, $zero, 1f
        nop
        lw      $v0, 0x1070($v1)            # I_STAT
        nop
        andi    $v0, $v0, \bit
        beq     $v0, $zero, 1f
        lui     $a0, 0xF200                 # left in a0 when not pending
        addiu   $sp, $sp, -24
        sw      $ra, 0x14($sp)
        ori     $a0, $a0, \n
        jal     deliver_event
        addiu   $a1, $zero, 2
        lw      $ra, 0x14($sp)
        addiu   $v0, $zero, 1
        jr      $ra
        addiu   $sp, $sp, 24
1:      jr      $ra
        addu    $v0, $zero, $zero
        ENDF    \name
        .endm

        COUNTER_TEST func_00001A74, 0x1A74, 0x01, 3
        COUNTER_TEST func_00001ACC, 0x1ACC, 0x40, 2
        COUNTER_TEST func_00001B24, 0x1B24, 0x20, 1

        FUNC    func_00001B7C, 0x1B7C, 84   # counter 0's test, written out in full
        AT      0x1B7C
        lui     $v1, %hi(io_base)
        lw      $v0, 0x1074($v1)
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, L_c0_none
        nop
        AT      0x1B94
        lw      $v0, 0x1070($v1)
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, L_c0_none
        addiu   $a1, $zero, 2               # left in a1 when not pending
        AT      0x1BA8
        addiu   $sp, $sp, -24
        sw      $ra, 0x14($sp)
        jal     deliver_event
        lui     $a0, 0xF200                 # class 0xF2000000
        AT      0x1BB8
        lw      $ra, 0x14($sp)
        addiu   $v0, $zero, 1
        jr      $ra
        addiu   $sp, $sp, 24
L_c0_none:
        AT      0x1BC8
        jr      $ra
        addu    $v0, $zero, $zero
        ENDF    func_00001B7C

        # Acknowledge routines: with the counter's flag set, clear its line
        # and resume the thread (the frame stays pushed: 0x29CC never comes
        # back); with the flag 0, return v0 = 0xBF800000 to the walk.
        FUNC    func_00001BD0, 0x1BD0, 48   # counter 3
        AT      0x1BD0
        lui     $v1, %hi(counter_flags + 12)
        lw      $v1, %lo(counter_flags + 12)($v1)
        lui     $v0, %hi(io_base)
        beq     $v1, $zero, L_c3_ret
        nop
        AT      0x1BE4
        addiu   $sp, $sp, -24
        addiu   $t0, $zero, -2              # 0xFFFFFFFE: line 0
        sw      $ra, 0x14($sp)
        sw      $t0, 0x1070($v0)
        jal     return_from_exception
        nop
L_c3_ret:
        AT      0x1BFC
        jr      $ra
        ENDF    func_00001BD0
        FUNC    func_00001C00, 0x1C00, 4
        AT      0x1C00
        nop
        ENDF    func_00001C00

        FUNC    func_00001C04, 0x1C04, 16   # counter 2
        AT      0x1C04
        lui     $v1, %hi(counter_flags + 8)
        lw      $v1, %lo(counter_flags + 8)($v1)
        nop
        beq     $v1, $zero, L_c2_ret
        ENDF    func_00001C04
        FUNC    func_00001C14, 0x1C14, 4
        AT      0x1C14
        lui     $v0, %hi(io_base)
        ENDF    func_00001C14
        FUNC    func_00001C18, 0x1C18, 4
        AT      0x1C18
        addiu   $sp, $sp, -24
        ENDF    func_00001C18
        FUNC    func_00001C1C, 0x1C1C, 24
        AT      0x1C1C
        addiu   $t0, $zero, -0x41           # 0xFFFFFFBF: line 6
        sw      $ra, 0x14($sp)
        sw      $t0, 0x1070($v0)
        jal     return_from_exception
        nop
L_c2_ret:
        AT      0x1C30
        jr      $ra
        ENDF    func_00001C1C
        FUNC    func_00001C34, 0x1C34, 4
        AT      0x1C34
        nop
        ENDF    func_00001C34

        FUNC    func_00001C38, 0x1C38, 12   # counter 1
        AT      0x1C38
        lui     $v1, %hi(counter_flags + 4)
        lw      $v1, %lo(counter_flags + 4)($v1)
        nop
        ENDF    func_00001C38
        FUNC    func_00001C44, 0x1C44, 4
        AT      0x1C44
        beq     $v1, $zero, L_c1_ret
        ENDF    func_00001C44
        FUNC    func_00001C48, 0x1C48, 4
        AT      0x1C48
        lui     $v0, %hi(io_base)
        ENDF    func_00001C48
        FUNC    func_00001C4C, 0x1C4C, 12
        AT      0x1C4C
        addiu   $sp, $sp, -24
        addiu   $t0, $zero, -0x21           # 0xFFFFFFDF: line 5
        sw      $ra, 0x14($sp)
        ENDF    func_00001C4C
        FUNC    func_00001C58, 0x1C58, 20
        AT      0x1C58
        sw      $t0, 0x1070($v0)
        jal     return_from_exception
        nop
L_c1_ret:
        AT      0x1C64
        jr      $ra
        nop
        ENDF    func_00001C58

        FUNC    func_00001C6C, 0x1C6C, 4    # counter 0
        AT      0x1C6C
        lui     $v1, %hi(counter_flags)
        ENDF    func_00001C6C
        FUNC    func_00001C70, 0x1C70, 8
        AT      0x1C70
        lw      $v1, %lo(counter_flags)($v1)
        nop
        ENDF    func_00001C70
        FUNC    func_00001C78, 0x1C78, 40
        AT      0x1C78
        beq     $v1, $zero, L_c0_ret
        lui     $v0, %hi(io_base)
        AT      0x1C80
        addiu   $sp, $sp, -24
        addiu   $t0, $zero, -0x11           # 0xFFFFFFEF: line 4
        sw      $ra, 0x14($sp)
        sw      $t0, 0x1070($v0)
        jal     return_from_exception
        nop
L_c0_ret:
        AT      0x1C98
        jr      $ra
        nop
        ENDF    func_00001C78

        FUNC    func_00001CA0, 0x1CA0, 40   # clear the line flags, link 0x462C into chain a0
        AT      0x1CA0
        lui     $v0, %hi(irq_ack_flags)
        addiu   $v0, $v0, %lo(irq_ack_flags)
        lui     $v1, %hi(irq_ack_flags_end)
        addiu   $v1, $v1, %lo(irq_ack_flags_end)
L_ack_clear:
        AT      0x1CB0
        sb      $zero, 0($v0)
        addiu   $v0, $v0, 1
        bne     $v0, $v1, L_ack_clear
        nop
        AT      0x1CC0
        j       chain_link
        addiu   $a1, $zero, irq_event_record
        ENDF    func_00001CA0

        FUNC    func_00001CC8, 0x1CC8, 24   # line flag a0 = a1; v0 = the table
        AT      0x1CC8
        lui     $v0, %hi(irq_ack_flags)
        addiu   $v0, $v0, %lo(irq_ack_flags)
        sll     $t0, $a0, 2
        addu    $t0, $v0, $t0
        jr      $ra
        sw      $a1, 0($t0)
        ENDF    func_00001CC8

        FUNC    func_00001CE0, 0x1CE0, 164  # counters: mask, flags, records into chain a0, registers 0
        AT      0x1CE0
        addiu   $sp, $sp, -40
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $ra, 28($sp)
        lui     $t0, %hi(io_base)
        lw      $t1, 0x1074($t0)
        addiu   $t2, $zero, -0x72           # 0xFFFFFF8E: lines 0, 4, 5, 6 masked
        and     $t1, $t1, $t2
        sw      $t1, 0x1074($t0)
        lui     $s0, %hi(counter_flags)
        addiu   $s0, $s0, %lo(counter_flags)
        lui     $s1, %hi(counter_records)
        addiu   $s1, $s1, %lo(counter_records)
        lui     $s2, %hi(counter_records + 64)
        addiu   $s2, $s2, %lo(counter_records + 64)
L_setup_loop:
        AT      0x1D20
        addiu   $t0, $zero, 1
        sw      $t0, 0($s0)
        jal     chain_link                  # a0 stays the caller's chain
        addu    $a1, $s1, $zero
        AT      0x1D30
        addiu   $s0, $s0, 4
        addiu   $s1, $s1, 16
        nop                                 # FILLER
        bne     $s1, $s2, L_setup_loop
        nop
        AT      0x1D44
        lui     $t0, %hi(io_base)
        sh      $zero, 0x1104($t0)          # counter 0: mode, target, value
        sh      $zero, 0x1108($t0)
        sh      $zero, 0x1100($t0)
        sh      $zero, 0x1114($t0)
        sh      $zero, 0x1118($t0)
        sh      $zero, 0x1110($t0)
        sh      $zero, 0x1124($t0)
        sh      $zero, 0x1128($t0)
        sh      $zero, 0x1120($t0)
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 40
        ENDF    func_00001CE0

        FUNC    func_00001D84, 0x1D84, 28   # counter flag a0 = a1; v0 = the old flag
        AT      0x1D84
        lui     $t0, %hi(counter_flags)
        addiu   $t0, $t0, %lo(counter_flags)
        sll     $t1, $a0, 2
        addu    $t0, $t0, $t1
        lw      $v0, 0($t0)
        jr      $ra
        sw      $a1, 0($t0)
        ENDF    func_00001D84

        FUNC    func_00001DA0, 0x1DA0, 36   # read counter a0's value (0 for 3 and up)
        AT      0x1DA0
        sltiu   $t0, $a0, 3                 # all 32 bits
        beq     $t0, $zero, L_read_ret
        addu    $v0, $zero, $zero
        AT      0x1DAC
        lui     $t0, %hi(io_base)
        sll     $t1, $a0, 4
        addu    $t0, $t0, $t1
        lhu     $v0, 0x1100($t0)
L_read_ret:
        AT      0x1DBC
        jr      $ra
        nop
        ENDF    func_00001DA0

        FUNC    func_00001DC4, 0x1DC4, 96   # configure counter a0: target a1, flags a2
        AT      0x1DC4
        andi    $a0, $a0, 0xFFFF
        sltiu   $t0, $a0, 3
        beq     $t0, $zero, L_config_ret
        addu    $v0, $zero, $zero
        AT      0x1DD4
        sll     $t1, $a0, 4
        lui     $t2, %hi(io_base)
        addu    $t2, $t2, $t1
        addiu   $t3, $zero, 0x48
        andi    $t4, $a2, 0x10
        sltu    $t4, $zero, $t4
        addu    $t3, $t3, $t4               # 0x10 -> 0x001
        andi    $t4, $a2, 1
        sll     $t4, $t4, 8
        addu    $t3, $t3, $t4               # 0x001 -> 0x100
        sh      $zero, 0x1104($t2)          # mode 0 first
        sh      $a1, 0x1108($t2)            # then the target
        andi    $t4, $a2, 0x1000
        beq     $t4, $zero, L_config_mode
        nop
        AT      0x1E10
        addiu   $t3, $t3, 0x10              # 0x1000 -> 0x010
L_config_mode:
        AT      0x1E14
        sh      $t3, 0x1104($t2)
        addiu   $v0, $zero, 1
L_config_ret:
        AT      0x1E1C
        jr      $ra
        nop
        ENDF    func_00001DC4

        FUNC    func_00001E24, 0x1E24, 52   # I_MASK |= the counter's bit; v0 = counter < 3
        AT      0x1E24
        andi    $a0, $a0, 0xFFFF
        lui     $t0, %hi(io_base)
        lw      $t1, 0x1074($t0)            # I_MASK first
        sll     $t2, $a0, 2
        lui     $t3, %hi(counter_irq_masks)
        addu    $t3, $t3, $t2
        lw      $t3, %lo(counter_irq_masks)($t3)
        sltiu   $v0, $a0, 3
        or      $t1, $t1, $t3
        sw      $t1, 0x1074($t0)
        nop                                 # FILLER
        jr      $ra
        nop
        ENDF    func_00001E24

        FUNC    func_00001E58, 0x1E58, 52   # I_MASK &= ~the counter's bit; v0 = 1
        AT      0x1E58
        andi    $a0, $a0, 0xFFFF
        sll     $t2, $a0, 2
        lui     $t3, %hi(counter_irq_masks)
        addu    $t3, $t3, $t2
        lw      $t3, %lo(counter_irq_masks)($t3)   # the table word first
        lui     $t0, %hi(io_base)
        lw      $t1, 0x1074($t0)
        nor     $t3, $t3, $zero
        addiu   $v0, $zero, 1
        and     $t1, $t1, $t3
        sw      $t1, 0x1074($t0)
        jr      $ra
        nop
        ENDF    func_00001E58

        FUNC    func_00001E8C, 0x1E8C, 44   # counter a0's value = 0; v0 = counter < 3
        AT      0x1E8C
        andi    $a0, $a0, 0xFFFF
        sltiu   $t0, $a0, 3
        beq     $t0, $zero, L_reset_ret
        addu    $v0, $zero, $zero
        AT      0x1E9C
        sll     $t1, $a0, 4
        lui     $t2, %hi(io_base)
        addu    $t2, $t2, $t1
        sh      $zero, 0x1100($t2)
        addiu   $v0, $zero, 1
L_reset_ret:
        AT      0x1EB0
        jr      $ra
        nop
        ENDF    func_00001E8C
