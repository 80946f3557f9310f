# Vector installation and the resume-buffer pointer: the four-word copy
# (func_1FC05AFC), the A0/B0/C0 stubs (func_1FC05B24), the exception stub
# (func_1FC05B64), and the two setters of the resume-buffer word at 0x4BF8
# (func_1FC05B74 back to the kernel's own buffer, func_1FC05B88 any value).
        .include "check.inc"
        .set    copy4, 0xBFC05AFC
        .set    resume_buffer_ptr, 0x00004BF8
        .set    default_resume_buffer, 0x00004B4C
        .text
__sect_base:
# func_1FC05AFC: copies the words at a0 + 0, 4, 8, 12 to a1 + the same;
# changes v0 and v1 (both 16 at the end), a2, a3.
        FUNC    func_1FC05AFC, 0xBFC05AFC, 40
        AT      0xBFC05AFC
        addu    $v0, $zero, $zero       # offset
        addiu   $v1, $zero, 16
L_word: AT      0xBFC05B04
        addu    $a2, $a0, $v0
        lw      $a3, 0($a2)
        addu    $a2, $a1, $v0
        addiu   $v0, $v0, 4
        bne     $v0, $v1, L_word
        sw      $a3, 0($a2)
        jr      $ra
        nop
        ENDF    func_1FC05AFC

# func_1FC05B24: the A0, B0 and C0 vector stubs, the last by a tail call.
        FUNC    func_1FC05B24, 0xBFC05B24, 64
        AT      0xBFC05B24
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        lui     $a0, 0xBFC0
        addiu   $a0, $a0, 0x6960
        jal     copy4
        addiu   $a1, $zero, 0xA0
        lui     $a0, 0xBFC0
        addiu   $a0, $a0, 0x6970
        jal     copy4
        addiu   $a1, $zero, 0xB0
        lw      $ra, 20($sp)
        lui     $a0, 0xBFC0
        addiu   $a0, $a0, 0x6980
        addiu   $a1, $zero, 0xC0
        j       copy4
        addiu   $sp, $sp, 24
        ENDF    func_1FC05B24

# func_1FC05B64: the exception vector stub at 0x80, by a tail call.
        FUNC    func_1FC05B64, 0xBFC05B64, 16
        AT      0xBFC05B64
        lui     $a0, 0xBFC0
        addiu   $a0, $a0, 0x6950
        j       copy4
        addiu   $a1, $zero, 0x80
        ENDF    func_1FC05B64

# func_1FC05B74: resume-buffer word = the kernel's default buffer; v0 = it.
        FUNC    func_1FC05B74, 0xBFC05B74, 20
        AT      0xBFC05B74
        lui     $v0, %hi(default_resume_buffer)     # GUESS: the address through %hi/%lo
        addiu   $v0, $v0, %lo(default_resume_buffer)
        sw      $v0, %lo(resume_buffer_ptr)($zero)
        jr      $ra
        nop
        ENDF    func_1FC05B74

# func_1FC05B88: resume-buffer word = a0, unchecked; v0 = 0.
        FUNC    func_1FC05B88, 0xBFC05B88, 12
        AT      0xBFC05B88
        sw      $a0, %lo(resume_buffer_ptr)($zero)
        jr      $ra
        addu    $v0, $zero, $zero
        ENDF    func_1FC05B88

# Fixed-result stubs reached through the BIOS entry table.
# func_1FC05B94: clears the word at a0 + 0x18; v0 unchanged.
        FUNC    func_1FC05B94, 0xBFC05B94, 8
        AT      0xBFC05B94
        jr      $ra
        sw      $zero, 0x18($a0)
        ENDF    func_1FC05B94

# func_1FC05B9C: v0 = 0.
        FUNC    func_1FC05B9C, 0xBFC05B9C, 8
        AT      0xBFC05B9C
        jr      $ra
        addu    $v0, $zero, $zero
        ENDF    func_1FC05B9C

# func_1FC05BA4: v0 = 0xBFC00080, the ROM's (empty) initialisation table.
        FUNC    func_1FC05BA4, 0xBFC05BA4, 12
        AT      0xBFC05BA4
        lui     $v0, 0xBFC0
        jr      $ra
        addiu   $v0, $v0, 0x0080
        ENDF    func_1FC05BA4
