# The hardware interrupt event dispatcher (0x16E4-0x1A73), a chain check
# function: for each I_STAT line in a fixed order, when it is enabled and
# pending, DeliverEvent(the line's class, 0x1000), then clear the line when
# its acknowledge flag (0x650C + 4 x line) is set.  I_MASK and I_STAT are
# read afresh at every step; the result is always 0.  Steps 4 and 5 are
# split into the host functions the kernel's layout gives.
        .include "check.inc"
        .set    io_base, 0xBF800000         # I_STAT at +0x1070, I_MASK at +0x1074
        .set    deliver_event, 0x2610
        .text
__sect_base:
        # One step, 20 words.  A line that is not pending goes on at the next
        # step's test (s0 is set), an acknowledge flag of 0 at its start.
        .macro  STEP mask, low, ack, next_test, next_start
        lui     $s0, %hi(io_base)
        lw      $v0, 0x1074($s0)            # I_MASK
        lw      $v1, 0x1070($s0)            # I_STAT
        nop
        and     $v0, $v0, $v1
        andi    $v0, $v0, \mask
        beq     $v0, $zero, \next_test
        addiu   $a1, $zero, 0x1000          # set whether or not the line is pending
        lui     $a0, 0xF000
        jal     deliver_event
        addiu   $a0, $a0, \low
        lui     $v0, %hi(\ack)
        lw      $v0, %lo(\ack)($v0)
        nop
        beq     $v0, $zero, \next_start
        nop
        lw      $v0, 0x1070($s0)            # I_STAT again, the line's bit cleared
        addiu   $t0, $zero, ~\mask
        and     $v0, $v0, $t0
        sw      $v0, 0x1070($s0)
        .endm

        FUNC    func_000016E4, 0x16E4, 284
        AT      0x16E4
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        sw      $ra, 0x14($sp)
        AT      0x16F0
        STEP    0x004, 0x3, 0x6514, L_s2t, L_s2    # line 2 (CD-ROM)
L_s2:   STEP    0x200, 0x9, 0x6530, L_s3t, L_s3    # line 9
L_s3:   STEP    0x002, 0x2, 0x6510, L_s4t, L_s4    # line 1
L_s4:   AT      0x17E0                              # line 10: the test
        lui     $s0, %hi(io_base)
L_s4t:  lw      $v0, 0x1074($s0)
        lw      $v1, 0x1070($s0)
        nop
        and     $v0, $v0, $v1
        andi    $v0, $v0, 0x400
        beq     $v0, $zero, L_s5t
        addiu   $a1, $zero, 0x1000
        ENDF    func_000016E4
        FUNC    func_00001800, 0x1800, 4
        lui     $a0, 0xF000
        ENDF    func_00001800
        FUNC    func_00001804, 0x1804, 4
        jal     deliver_event
        ENDF    func_00001804
        FUNC    func_00001808, 0x1808, 4
        addiu   $a0, $a0, 0xA
        ENDF    func_00001808
        FUNC    func_0000180C, 0x180C, 4
        lui     $v0, %hi(0x6534)
        ENDF    func_0000180C
        FUNC    func_00001810, 0x1810, 4
        lw      $v0, %lo(0x6534)($v0)
        ENDF    func_00001810
        FUNC    func_00001814, 0x1814, 4
        nop
        ENDF    func_00001814
        FUNC    func_00001818, 0x1818, 8
        beq     $v0, $zero, L_s5
        nop
        ENDF    func_00001818
        FUNC    func_00001820, 0x1820, 16
        lw      $v0, 0x1070($s0)
        addiu   $t0, $zero, ~0x400
        and     $v0, $v0, $t0
        sw      $v0, 0x1070($s0)
        ENDF    func_00001820
L_s5:   FUNC    func_00001830, 0x1830, 4            # line 8
        lui     $s0, %hi(io_base)
        ENDF    func_00001830
L_s5t:  FUNC    func_00001834, 0x1834, 4
        lw      $v0, 0x1074($s0)
        ENDF    func_00001834
        FUNC    func_00001838, 0x1838, 8
        lw      $v1, 0x1070($s0)
        nop
        ENDF    func_00001838
        FUNC    func_00001840, 0x1840, 4
        and     $v0, $v0, $v1
        ENDF    func_00001840
        FUNC    func_00001844, 0x1844, 4
        andi    $v0, $v0, 0x100
        ENDF    func_00001844
        FUNC    func_00001848, 0x1848, 8
        beq     $v0, $zero, L_s6t
        addiu   $a1, $zero, 0x1000
        ENDF    func_00001848
        FUNC    func_00001850, 0x1850, 16
        lui     $a0, 0xF000
        jal     deliver_event
        addiu   $a0, $a0, 0xB
        AT      0x185C
        lui     $v0, %hi(0x652C)
        ENDF    func_00001850
        FUNC    func_00001860, 0x1860, 16
        lw      $v0, %lo(0x652C)($v0)
        nop
        beq     $v0, $zero, L_s6
        nop
        ENDF    func_00001860
        FUNC    func_00001870, 0x1870, 8
        lw      $v0, 0x1070($s0)
        addiu   $t0, $zero, ~0x100
        ENDF    func_00001870
        FUNC    func_00001878, 0x1878, 8
        and     $v0, $v0, $t0
        sw      $v0, 0x1070($s0)
        ENDF    func_00001878

        FUNC    func_00001880, 0x1880, 500
L_s6:   AT      0x1880
        lui     $s0, %hi(io_base)                   # line 0 (vertical blank)
L_s6t:  lw      $v0, 0x1074($s0)
        lw      $v1, 0x1070($s0)
        nop
        and     $v0, $v0, $v1
        andi    $v0, $v0, 0x001
        beq     $v0, $zero, L_s7t
        addiu   $a1, $zero, 0x1000
        lui     $a0, 0xF000
        jal     deliver_event
        addiu   $a0, $a0, 0x1
        lui     $v0, %hi(0x650C)
        lw      $v0, %lo(0x650C)($v0)
        nop
        beq     $v0, $zero, L_s7
        nop
        lw      $v0, 0x1070($s0)
        addiu   $t0, $zero, ~0x001
        and     $v0, $v0, $t0
        sw      $v0, 0x1070($s0)
L_s7:   STEP    0x010, 0x5, 0x651C, L_s8t, L_s8     # line 4 (counter 0)
L_s8:   STEP    0x020, 0x6, 0x6520, L_s9t, L_s9     # line 5 (counter 1)
L_s9:   STEP    0x040, 0x6, 0x6524, L_s10t, L_s10   # line 6 shares line 5's class
L_s10:  STEP    0x080, 0x8, 0x6528, L_s11t, L_s11   # line 7
L_s11:  STEP    0x008, 0x4, 0x6518, L_end, L_end    # line 3
L_end:  AT      0x1A60
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        addu    $v0, $zero, $zero
        jr      $ra
        addiu   $sp, $sp, 0x18
        ENDF    func_00001880
        # the steps' test labels, past their first instruction
        .set    L_s2t, L_s2 + 4
        .set    L_s3t, L_s3 + 4
        .set    L_s7t, L_s7 + 4
        .set    L_s8t, L_s8 + 4
        .set    L_s9t, L_s9 + 4
        .set    L_s10t, L_s10 + 4
        .set    L_s11t, L_s11 + 4
