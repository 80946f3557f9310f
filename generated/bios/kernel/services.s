# Service dispatchers (kernel RAM 0x2A80-0x2B58): A0, B0 and C0 jump to
# their table's word for the number in t1 with t0 = the table's tag, so the
# service returns straight to its caller; a fourth dispatcher (table
# 0x4B7C), the call report hand-off to ROM 0xBFC05C8C, the A0 function 0x3F
# entry, and the delay loop that counts a word at sp + 0 down.
        .include "check.inc"
        .set    a0_table, 0x200
        .set    b0_table, 0x49CC
        .set    c0_table, 0x494C
        .set    fourth_table, 0x4B7C
        .set    call_report, 0xBFC05C8C
        .text
__sect_base:
        .macro  DISPATCH name, start, table, tag
        FUNC    \name, \start, 32
        AT      \start
        lui     $t0, %hi(\table)
        addiu   $t0, $t0, %lo(\table)
        sll     $t2, $t1, 2
        add     $t2, $t2, $t0
        lw      $t2, 0($t2)
        addiu   $t0, $zero, \tag
        jr      $t2
        nop
        ENDF    \name
        .endm

        DISPATCH func_00002A80, 0x2A80, a0_table, 0xA0
        DISPATCH func_00002AA0, 0x2AA0, b0_table, 0xB0
        DISPATCH func_00002AC0, 0x2AC0, c0_table, 0xC0

        FUNC    func_00002AE0, 0x2AE0, 28   # t0 keeps the table base
        AT      0x2AE0
        addiu   $t0, $zero, fourth_table
        sll     $t2, $t1, 2
        add     $t2, $t2, $t0
        lw      $t2, 0($t2)
        nop
        jr      $t2
        nop
        ENDF    func_00002AE0

        FUNC    func_00002AFC, 0x2AFC, 24   # a0 = tag, a1 = number, a2 = caller
        AT      0x2AFC
        lui     $v0, %hi(call_report)
        addiu   $v0, $v0, %lo(call_report)
        addu    $a0, $t0, $zero
        addu    $a1, $t1, $zero
        jr      $v0
        addu    $a2, $ra, $zero
        ENDF    func_00002AFC

        FUNC    func_00002B14, 0x2B14, 12   # A0 function 0x3F, returning to the caller
        AT      0x2B14
        addiu   $t2, $zero, 0xA0
        jr      $t2
        addiu   $t1, $zero, 0x3F
        ENDF    func_00002B14

        FUNC    func_00002B20, 0x2B20, 60   # delay loop: a0 + 1 passes
        AT      0x2B20
        sw      $a0, 0($sp)
        lw      $v0, 0($sp)
        lw      $v1, 0($sp)
        nop
        addiu   $v1, $v1, -1
        beq     $v0, $zero, L_delay_done
        sw      $v1, 0($sp)
L_delay:
        AT      0x2B3C
        lw      $v0, 0($sp)
        lw      $v1, 0($sp)
        nop
        addiu   $v1, $v1, -1
        bne     $v0, $zero, L_delay
        sw      $v1, 0($sp)
L_delay_done:
        AT      0x2B54
        jr      $ra
        nop
        ENDF    func_00002B20
