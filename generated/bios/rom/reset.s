# The reset path after the vector: the start-up call list (func_1FC00084),
# the POST display and card set-up calls (func_1FC00144), the clear through
# the word at 0x4B88 (func_1FC0019C) and the reset continuation
# (func_1FC001AC: memory control, registers, COP0, kernel copy, zero area,
# stack, then the BIOS start-up at 0xBFC0912C).
        .include "check.inc"
        .set    startup_args, 0x0000B054
        .set    startup_funcs, 0x0000B0D4
        .set    startup_count, 0x0000B154
        .set    clear_pointer, 0x00004B88
        .text
__sect_base:
# func_1FC00084: runs the start-up call list, an empty ROM list, then
# 0xBFC09108 with the caller's a0 (returning to 0xBFC000FC).
        FUNC    func_1FC00084, 0xBFC00084, 192
        AT      0xBFC00084
        addiu   $sp, $sp, -40
        sw      $ra, 36($sp)
        sw      $s3, 32($sp)
        sw      $s2, 28($sp)
        sw      $s1, 24($sp)
        sw      $s0, 20($sp)
        addu    $s3, $a0, $zero         # saved a0
        ori     $s2, $zero, %lo(startup_args)
        addu    $s0, $zero, $zero       # i
        lbu     $t0, 0x100($s2)         # the count byte (0xB154)
L_count:                                # the count byte is re-read every turn
        sll     $t2, $s0, 2
        sltu    $t1, $s0, $t0
        beq     $t1, $zero, L_list
        addu    $t2, $t2, $s2
        lw      $t3, 0x80($t2)          # function 0xB0D4 + 4i
        lw      $a0, 0($t2)             # argument 0xB054 + 4i
        jalr    $t3
        addiu   $s0, $s0, 1
        j       L_count
        lbu     $t0, 0x100($s2)
L_list:                                 # a ROM function list from 0xBFC00084 to 0xBFC00084
        lui     $s1, 0xBFC0
        addiu   $s1, $s1, 0x0084
        addu    $s2, $s1, $zero
L_walk:
        beq     $s1, $s2, L_last
        lw      $t3, 0($s1)
        addiu   $s1, $s1, 4
        jalr    $t3
        nop
        j       L_walk
        nop
L_last:
        jal     0xBFC09108
        addu    $a0, $s3, $zero
        .rept   9
        nop                             # FILLER
        .endr
        lw      $ra, 36($sp)
        lw      $s3, 32($sp)
        lw      $s2, 28($sp)
        lw      $s1, 24($sp)
        lw      $s0, 20($sp)
        jr      $ra
        addiu   $sp, $sp, 40
        ENDF    func_1FC00084

# func_1FC00144: POST codes 0x0F and 0x0E around the card set-up calls; the
# last call returns to 0xBFC0019C, the next function's start.
        FUNC    func_1FC00144, 0xBFC00144, 88
        AT      0xBFC00144
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        addiu   $t0, $zero, 0xFF
        sw      $t0, 0x68($zero)
        sw      $zero, 0x64($zero)
        lui     $at, 0xBF80
        addiu   $t0, $zero, 0x0F
        sb      $t0, 0x2041($at)        # POST display 0x0F
        jal     0xBFC069F4
        nop
        jal     0xBFC0742C
        nop
        lui     $at, 0xBF80
        addiu   $t0, $zero, 0x0E
        jal     0xBFC07424
        sb      $t0, 0x2041($at)        # POST display 0x0E
        sw      $zero, 0x4C68($zero)
        lw      $ra, 20($sp)
        nop                             # FILLER
        nop                             # FILLER
        AT      0xBFC00194
        jal     0xBFC07390
        addiu   $sp, $sp, 24
        ENDF    func_1FC00144

# func_1FC0019C: stores 0 through the pointer held in RAM word 0x4B88.
        FUNC    func_1FC0019C, 0xBFC0019C, 16
        AT      0xBFC0019C
        lw      $t0, %lo(clear_pointer)($zero)
        nop
        jr      $ra
        sw      $zero, 0($t0)
        ENDF    func_1FC0019C

# func_1FC001AC: the reset continuation; never returns.
        FUNC    func_1FC001AC, 0xBFC001AC, 496
        AT      0xBFC001AC
        lui     $at, 0x1F80
        lui     $t0, 0x0003
        ori     $t0, $t0, 0x1125
        sw      $t0, 0x1020($at)        # COM delay
        lui     $t0, 0x1F00
        ori     $t0, $t0, 0x0000
        sw      $t0, 0x1000($at)        # expansion 1 base
        lui     $t0, 0x1F80
        ori     $t0, $t0, 0x2000
        sw      $t0, 0x1004($at)        # expansion 2 base
        lui     $t0, 0x0013
        ori     $t0, $t0, 0x243F
        sw      $t0, 0x1008($at)        # expansion 1 delay/size
        lui     $t0, 0x2009
        ori     $t0, $t0, 0x31E1
        sw      $t0, 0x1014($at)        # SPU delay/size
        lui     $t0, 0x0002
        ori     $t0, $t0, 0x0843
        sw      $t0, 0x1018($at)        # CD-ROM delay/size
        lui     $t0, 0x0000
        ori     $t0, $t0, 0x3022
        sw      $t0, 0x100C($at)        # expansion 3 delay/size
        lui     $t0, 0x0008
        ori     $t0, $t0, 0x0777
        sw      $t0, 0x101C($at)        # expansion 2 delay/size
        .irp    r, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        addu    $\r, $zero, $zero
        .endr
        jal     0xBFC057F0
        nop
        mtc0    $zero, $7
        mtc0    $zero, $3
        mtc0    $zero, $5
        mtc0    $zero, $6
        mtc0    $zero, $9
        mtc0    $zero, $11
        mtc0    $zero, $12
        mtc0    $zero, $13
        lui     $t0, 0x4000
        mtc0    $t0, $12                # SR = 0x40000000 (COP2 usable)
        lui     $t0, 0xBFC2
        addiu   $t0, $t0, -0x1B2C       # 0xBFC1E4D4: the kernel image in ROM
        addiu   $t1, $zero, 0x0500
        addiu   $t2, $zero, 0x4BA0
L_copy:
        beq     $t1, $t2, L_zero
        nop
        lw      $t3, 0($t0)
        addiu   $t0, $t0, 4
        addiu   $t1, $t1, 4
        j       L_copy
        sw      $t3, -4($t1)
L_zero:
        ori     $t2, $zero, 0xB15C
L_clear:
        beq     $t1, $t2, L_stack
        nop
        addiu   $t1, $t1, 4
        j       L_clear
        sw      $zero, -4($t1)
L_stack:
        lui     $sp, 0x801F
        ori     $sp, $sp, 0xFF00
        addu    $fp, $sp, $zero
        lui     $at, 0x1F80
        addiu   $t0, $zero, 0x0B88
        sw      $t0, 0x1060($at)        # RAM size again
        addiu   $t0, $zero, 2
        sw      $t0, 0x60($zero)
        jal     0xBFC0912C              # the BIOS start-up proper
        nop
        lui     $at, 0x1F80
        addiu   $t0, $zero, 10
        sb      $t0, 0x2080($at)
        sb      $t0, 0x2081($at)
        .rept   23
        nop                             # FILLER
        .endr
        AT      0xBFC00394
L_stop:
        beq     $zero, $zero, L_stop    # spins for ever, polling on every turn
        nop
        ENDF    func_1FC001AC
