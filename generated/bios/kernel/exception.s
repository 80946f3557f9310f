# Exception entry, handler-chain walk and return from exception (kernel RAM
# 0x279C-0x2A7C).  Every exception enters at 0x27AC with k0 = 0x27AC: the
# interrupted thread's registers go to its GuestTcb (k0 = TCB + 8 during the
# save, so register n lies at k0 + 4n), the walk calls each chain record's
# check function and, on a non-zero result, its service function, on the
# kernel exception stack.  0x2970 leaves through the exception-exit jump
# buffer; 0x29CC resumes the thread the current-thread cell names.
        .include "check.inc"
        .set    sys_chain_table, 0x100      # address of the handler-chain table
        .set    sys_thread_cell, 0x108      # address of the current-thread cell
        .set    exception_stack, 0x4B84     # sp of the chain functions
        .set    exit_buffer_ptr, 0x4BF8     # address of the exception-exit jump buffer
        .set    TCB_EPC, 0x80               # GuestTcb offsets, from k0 = TCB + 8
        .set    TCB_HI, 0x84
        .set    TCB_LO, 0x88
        .set    TCB_SR, 0x8C
        .set    TCB_CAUSE, 0x90
        .text
__sect_base:
        FUNC    func_0000279C, 0x279C, 16   # v0 = CAUSE, v1 = EPC
        AT      0x279C
        mfc0    $v0, $13
        mfc0    $v1, $14
        jr      $ra
        nop
        ENDF    func_0000279C

        FUNC    func_000027AC, 0x27AC, 100
        AT      0x27AC
        nop
        nop
        # first guarded window 0x27B4-0x27E0: games patch these words
        nop
        nop
        addiu   $k0, $zero, sys_chain_table
        lw      $k0, 8($k0)                 # the current-thread cell
        nop
        lw      $k0, 0($k0)                 # the current GuestTcb
        nop
        addi    $k0, $k0, 8
        sw      $at, 4($k0)
        sw      $v0, 8($k0)
        sw      $v1, 12($k0)
        sw      $ra, 0x7C($k0)
        AT      0x27E4
        jal     func_0000279C
        nop
        AT      0x27EC
        andi    $v0, $v0, 0x3C              # exception code x 4; 0 is an interrupt
        bne     $v0, $zero, L_store_epc
        nop
        AT      0x27F8                      # interrupt: was it taken on a GTE command?
        lw      $v0, 0($v1)
        nop
        srl     $v0, $v0, 24
        andi    $v0, $v0, 0xFE
        addiu   $at, $zero, 0x4A
        bne     $v0, $at, L_store_epc
        ENDF    func_000027AC

        FUNC    func_00002810, 0x2810, 348
        AT      0x2810
        nop                                 # (delay slot of 0x280C)
        AT      0x2814
        addi    $v1, $v1, 4                 # resume after the GTE command
L_store_epc:
        AT      0x2818
        sw      $v1, TCB_EPC($k0)
        # second guarded window 0x281C-0x2828 (the card set-up writes a call
        # of its fast data handler here), then twelve more no-ops
        .rept   16
        nop
        .endr
        AT      0x285C
        sw      $a0, 0x10($k0)
        sw      $a1, 0x14($k0)
        sw      $a2, 0x18($k0)
        sw      $a3, 0x1C($k0)
        mfc0    $a0, $12
        mfc0    $a1, $13
        sw      $a0, TCB_SR($k0)
        sw      $a1, TCB_CAUSE($k0)
        sw      $k1, 0x6C($k0)
        sw      $s0, 0x40($k0)
        sw      $s1, 0x44($k0)
        sw      $s2, 0x48($k0)
        sw      $s3, 0x4C($k0)
        sw      $s4, 0x50($k0)
        sw      $s5, 0x54($k0)
        sw      $s6, 0x58($k0)
        sw      $s7, 0x5C($k0)
        sw      $t0, 0x20($k0)
        sw      $t1, 0x24($k0)
        sw      $t2, 0x28($k0)
        sw      $t3, 0x2C($k0)
        sw      $t4, 0x30($k0)
        sw      $t5, 0x34($k0)
        sw      $t6, 0x38($k0)
        sw      $t7, 0x3C($k0)
        sw      $t8, 0x60($k0)
        sw      $t9, 0x64($k0)
        sw      $gp, 0x70($k0)
        sw      $sp, 0x74($k0)
        sw      $fp, 0x78($k0)
        mfhi    $a0
        sw      $a0, TCB_HI($k0)
        mflo    $a0
        sw      $a0, TCB_LO($k0)
        lui     $sp, %hi(exception_stack)
        lw      $sp, %lo(exception_stack)($sp)
        lui     $s3, %hi(sys_chain_table)
        lw      $s3, %lo(sys_chain_table)($s3)
        addu    $gp, $zero, $zero
        addu    $fp, $sp, $zero
        addiu   $s4, $s3, 0x20              # end of the four slots
        .rept   5
        nop                                 # FILLER
        .endr
L_chain:
        AT      0x2914
        lw      $s6, 0($s3)                 # the chain's first record
        nop
        beq     $s6, $zero, L_next_chain
        nop
L_record:
        AT      0x2924
        lw      $s1, 8($s6)                 # check function
        lw      $s0, 4($s6)                 # service function
        beq     $s1, $zero, L_next_record
        nop
        AT      0x2934
        jalr    $s1
        nop
        AT      0x293C
        beq     $v0, $zero, L_next_record
        addu    $a0, $v0, $zero             # the service gets the check's result
        AT      0x2944
        beq     $s0, $zero, L_next_record
        nop
        AT      0x294C
        jalr    $s0
        nop
L_next_record:
        AT      0x2954
        lw      $s6, 0($s6)                 # read after the calls: relinking counts
        nop
        bne     $s6, $zero, L_record
        nop
L_next_chain:
        AT      0x2964
        addiu   $s3, $s3, 8
        bne     $s3, $s4, L_chain
        ENDF    func_00002810

        FUNC    func_0000296C, 0x296C, 96
        AT      0x296C
        nop                                 # (delay slot of 0x2968)
        AT      0x2970                      # default exit through the jump buffer
        addiu   $k0, $zero, sys_chain_table
        lw      $k0, 8($k0)
        nop
        lw      $k0, 0($k0)
        nop
        addi    $k0, $k0, 8
        lw      $a0, exit_buffer_ptr($zero)
        addiu   $a1, $zero, 1
        lw      $ra, 0($a0)
        lw      $gp, 0x2C($a0)
        lw      $sp, 4($a0)
        lw      $fp, 8($a0)
        lw      $s0, 0x0C($a0)
        lw      $s1, 0x10($a0)
        lw      $s2, 0x14($a0)
        lw      $s3, 0x18($a0)
        lw      $s4, 0x1C($a0)
        lw      $s5, 0x20($a0)
        lw      $s6, 0x24($a0)
        lw      $s7, 0x28($a0)
        addiu   $v0, $zero, 1
        AT      0x29C4
        jr      $ra                         # then psx_cpu_throw_to_host
        nop
        ENDF    func_0000296C

        FUNC    func_000029CC, 0x29CC, 180  # return from exception
        AT      0x29CC
        addiu   $k1, $zero, sys_chain_table
        lw      $k1, 8($k1)
        nop
        lw      $k1, 0($k1)                 # the current GuestTcb
        nop
        lw      $v0, 0x90($k1)              # LO
        addi    $k1, $k1, 8
        mtlo    $v0
        lw      $v1, TCB_HI($k1)
        lw      $k0, TCB_EPC($k1)           # the resume address
        mthi    $v1
        lw      $a1, TCB_SR($k1)
        lw      $at, 4($k1)
        mtc0    $a1, $12
        lw      $v0, 0x08($k1)
        lw      $v1, 0x0C($k1)
        lw      $a0, 0x10($k1)
        lw      $a1, 0x14($k1)
        lw      $a2, 0x18($k1)
        lw      $a3, 0x1C($k1)
        lw      $t0, 0x20($k1)
        lw      $t1, 0x24($k1)
        lw      $t2, 0x28($k1)
        lw      $t3, 0x2C($k1)
        lw      $t4, 0x30($k1)
        lw      $t5, 0x34($k1)
        lw      $t6, 0x38($k1)
        lw      $t7, 0x3C($k1)
        lw      $s0, 0x40($k1)
        lw      $s1, 0x44($k1)
        lw      $s2, 0x48($k1)
        lw      $s3, 0x4C($k1)
        lw      $s4, 0x50($k1)
        lw      $s5, 0x54($k1)
        lw      $s6, 0x58($k1)
        lw      $s7, 0x5C($k1)
        lw      $t8, 0x60($k1)
        lw      $t9, 0x64($k1)
        lw      $gp, 0x70($k1)
        lw      $sp, 0x74($k1)
        lw      $fp, 0x78($k1)
        lw      $ra, 0x7C($k1)
        lw      $k1, 0x6C($k1)
        jr      $k0
        rfe
        ENDF    func_000029CC
