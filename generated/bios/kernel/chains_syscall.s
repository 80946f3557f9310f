# Handler-chain link (0x1EB8) and unlink (0x1EDC), the system-call
# exception handler (0x1F6C, a chain check function) and its installer
# (0x207C).  The chain table's address is the word at 0x100; slot i's word
# at table + 8i names the chain's first record, whose first word links the
# next.  The handler works on the GuestTcb the exception entry saved.
        .include "check.inc"
        .set    sys_chain_table, 0x100
        .set    return_from_exception, 0x29CC
        .set    deliver_event, 0x2610
        .set    chain_link, 0x1EB8
        .set    syscall_record, 0x463C
        .set    TCB_V0, 0x10                # GuestTcb offsets from the block
        .set    TCB_A0, 0x18
        .set    TCB_A1, 0x1C
        .set    TCB_EPC, 0x88
        .set    TCB_SR, 0x94
        .set    TCB_CAUSE, 0x98
        .text
__sect_base:
        FUNC    func_00001EB8, 0x1EB8, 36   # link a1 at the head of chain a0
        AT      0x1EB8
        lui     $t0, %hi(sys_chain_table)   # GUESS: the table word through t0
        lw      $t0, %lo(sys_chain_table)($t0)
        sll     $t1, $a0, 3
        addu    $t0, $t0, $t1
        lw      $v1, 0($t0)                 # the previous first record
        sw      $a1, 0($t0)
        sw      $v1, 0($a1)
        jr      $ra
        addu    $v0, $zero, $zero
        ENDF    func_00001EB8

        FUNC    func_00001EDC, 0x1EDC, 144  # unlink a1 from chain a0; v0 = a1 or 0
        AT      0x1EDC
        lui     $t0, %hi(sys_chain_table)   # GUESS: the table word through t0
        lw      $t0, %lo(sys_chain_table)($t0)
        sll     $t1, $a0, 3
        addu    $t0, $t0, $t1               # t0: the word that links the record (slot first)
        lw      $v1, 0($t0)
        nop
        beq     $v1, $zero, L_unlink_none
        nop
        AT      0x1EFC
        bne     $v1, $a1, L_unlink_walk
        nop
        AT      0x1F04                      # the first record: its successor into the slot
        lw      $t1, 0($v1)
        b       L_unlink_tail
        addu    $v0, $a1, $zero
L_unlink_walk:
        AT      0x1F10
        lw      $a3, 0($v1)                 # current = the first record's successor
        nop
        beq     $a3, $zero, L_unlink_end
        addiu   $t2, $zero, 1               # t2 != 0 at the end: nothing to take out
        AT      0x1F20
        addu    $t0, $v1, $zero             # previous = the first record
L_unlink_loop:
        AT      0x1F24
        beq     $a3, $a1, L_unlink_found
        nop
        AT      0x1F2C
        lw      $t1, 0($a3)
        addu    $t0, $a3, $zero
        bne     $t1, $zero, L_unlink_loop
        addu    $a3, $t1, $zero
        AT      0x1F3C                      # end of the chain; a1 = 0 takes out "record 0"
        addu    $t2, $a1, $zero
L_unlink_end:
        AT      0x1F40
        bne     $t2, $zero, L_unlink_none
        nop
L_unlink_found:
        AT      0x1F48
        lw      $t1, 0($a3)                 # current's link (a1 = 0: the word at 0)
        nop
        sw      $t1, 0($t0)
        jr      $ra
        addu    $v0, $a3, $zero
L_unlink_tail:
        AT      0x1F5C
        jr      $ra
        sw      $t1, 0($t0)
L_unlink_none:
        AT      0x1F64
        jr      $ra
        addu    $v0, $zero, $zero
        ENDF    func_00001EDC

        FUNC    func_00001F6C, 0x1F6C, 148  # the system-call handler
        AT      0x1F6C
        addiu   $t0, $zero, sys_chain_table
        lw      $a2, 8($t0)                 # the current-thread cell, read once
        nop
        lw      $a3, 0($a2)                 # its GuestTcb
        nop
        lw      $v0, TCB_CAUSE($a3)
        nop
        andi    $v0, $v0, 0x3C
        beq     $v0, $zero, L_sys_interrupt
        nop
        AT      0x1F94
        addiu   $sp, $sp, -24
        addiu   $t0, $zero, 0x20            # exception code 8: system call
        bne     $v0, $t0, L_sys_other_cause
        sw      $ra, 0x14($sp)
        AT      0x1FA4
        lw      $v0, TCB_EPC($a3)
        nop
        addiu   $v0, $v0, 4                 # resume after the SYSCALL
        sw      $v0, TCB_EPC($a3)
        lw      $v1, TCB_A0($a3)            # the function number
        addiu   $t0, $zero, 2
        beq     $v1, $t0, L_sys_fn2
        sltiu   $t1, $v1, 3
        AT      0x1FC4
        beq     $t1, $zero, L_sys_fn3_up
        nop
        AT      0x1FCC
        bne     $v1, $zero, L_sys_fn1
        nop
L_sys_return:
        AT      0x1FD4                      # function 0; every path returns from here
        jal     return_from_exception
        nop
L_sys_fn3_up:
        AT      0x1FDC
        addiu   $t0, $zero, 3
        beq     $v1, $t0, L_sys_fn3
        lui     $a0, 0xF000
        AT      0x1FE8                      # unknown function: event 0xF0000010 / 0x4000
        ori     $a0, $a0, 0x10
        jal     deliver_event
        addiu   $a1, $zero, 0x4000
        AT      0x1FF4
        j       L_sys_return
        nop
L_sys_fn1:
        AT      0x1FFC
        lw      $v0, TCB_SR($a3)
        ENDF    func_00001F6C

        FUNC    func_00002000, 0x2000, 4
        AT      0x2000
        nop
        ENDF    func_00002000
        FUNC    func_00002004, 0x2004, 4
        AT      0x2004
        andi    $t0, $v0, 0x404             # IEp and IM2 of the saved SR
        ENDF    func_00002004
        FUNC    func_00002008, 0x2008, 4
        AT      0x2008
        xori    $t0, $t0, 0x404
        ENDF    func_00002008
        FUNC    func_0000200C, 0x200C, 4
        AT      0x200C
        sltiu   $t0, $t0, 1                 # 1 when both were set
        ENDF    func_0000200C
        FUNC    func_00002010, 0x2010, 4
        AT      0x2010
        sw      $t0, TCB_V0($a3)
        ENDF    func_00002010
        FUNC    func_00002014, 0x2014, 12
        AT      0x2014
        addiu   $t1, $zero, -0x406          # ~0x405
        and     $v0, $v0, $t1
        j       L_sys_return
        ENDF    func_00002014
        FUNC    func_00002020, 0x2020, 16
        AT      0x2020
        sw      $v0, TCB_SR($a3)
L_sys_fn2:
        AT      0x2024
        lw      $v0, TCB_SR($a3)
        nop
        ori     $v0, $v0, 0x404
        ENDF    func_00002020
        FUNC    func_00002030, 0x2030, 12
        AT      0x2030
        j       L_sys_return
        sw      $v0, TCB_SR($a3)
L_sys_fn3:
        AT      0x2038
        lw      $v0, TCB_A1($a3)            # the new thread's GuestTcb
        ENDF    func_00002030
        FUNC    func_0000203C, 0x203C, 4
        AT      0x203C
        nop
        ENDF    func_0000203C
        FUNC    func_00002040, 0x2040, 4
        AT      0x2040
        sw      $v0, 0($a2)                 # unchecked
        ENDF    func_00002040
        FUNC    func_00002044, 0x2044, 20
        AT      0x2044
        addiu   $t0, $zero, 1
        j       L_sys_return
        sw      $t0, TCB_V0($a3)            # the old thread's v0
L_sys_other_cause:
        AT      0x2050
        lui     $a0, 0xF000
        addiu   $a1, $zero, 0x1000
        ENDF    func_00002044
        FUNC    func_00002058, 0x2058, 8
        AT      0x2058
        jal     deliver_event
        ori     $a0, $a0, 0x10
        ENDF    func_00002058
        FUNC    func_00002060, 0x2060, 16
        AT      0x2060
        addiu   $t1, $zero, 0x40            # A0 function 0x40, with the walk's ra
        lw      $ra, 0x14($sp)
        addiu   $t0, $zero, 0xA0
        jr      $t0
        ENDF    func_00002060
        FUNC    func_00002070, 0x2070, 12
        AT      0x2070
        addiu   $sp, $sp, 24
L_sys_interrupt:
        AT      0x2074
        jr      $ra
        addu    $v0, $zero, $zero
        ENDF    func_00002070

        FUNC    func_0000207C, 0x207C, 12   # link the record at 0x463C into chain a0
        AT      0x207C
        lui     $a1, %hi(syscall_record)
        j       chain_link
        addiu   $a1, $a1, %lo(syscall_record)
        ENDF    func_0000207C
