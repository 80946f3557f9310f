# Register save and restore in the manner of setjmp and longjmp: the buffer
# holds ra, sp, fp, s0-s7, gp at +0 to +44.  func_1FC066B0 saves and returns
# 0; func_1FC066EC reloads them and returns a1 to the saved ra (the saving
# call thus returns a second time), then leaves to the host when inside an
# interrupt.
        .include "check.inc"
        .text
__sect_base:
        FUNC    func_1FC066B0, 0xBFC066B0, 60
        AT      0xBFC066B0
        sw      $ra, 0($a0)
        sw      $sp, 4($a0)
        sw      $fp, 8($a0)
        .irp    r, 16,17,18,19,20,21,22,23
        sw      $\r, (\r - 16) * 4 + 12($a0)
        .endr
        sw      $gp, 44($a0)
        addu    $v0, $zero, $zero
        jr      $ra
        nop
        ENDF    func_1FC066B0

        FUNC    func_1FC066EC, 0xBFC066EC, 60
        AT      0xBFC066EC
        lw      $ra, 0($a0)
        lw      $sp, 4($a0)
        lw      $fp, 8($a0)
        .irp    r, 16,17,18,19,20,21,22,23
        lw      $\r, (\r - 16) * 4 + 12($a0)
        .endr
        lw      $gp, 44($a0)
        addu    $v0, $a1, $zero
        AT      0xBFC06720
        jr      $ra                     # then to the host, inside an interrupt
        nop
        ENDF    func_1FC066EC
