# func_801268F4 (head only: 0x801268F4 up to the case code at 0x801269F8,
# 65 words; the 14 cases and their tails that complete the function are game
# unit 16's).  a0 = game object.  Stores the object's band thresholds (bytes
# +0x104..+0x107: w/5, 49w/100, 75w/100 and w of the word w at +0x250,
# signed, truncated) and the fixed halfwords of the kind parameter block,
# then selects the kind case: k = kind word (+0x3C) - 10, unsigned; k >= 121
# takes the default case 0x801270D0, otherwise the case pc from the game's
# 121-word table at 0x800FB0B8.  No frame, ra untouched: the case returns
# straight to the caller.  Leaves a0 = object, t0 = object + 0x84 (the
# block), v1 = k, v0 = the table word (0 on the default path), at = the
# table slot (table path).  Changes v0 v1 at t0-t4, HI, LO.
# Only its effects are known; the instruction sequence is ours.
        .include "check.inc"
        .set    kind_case_table, 0x800FB0B8
        .set    func_801270D0, 0x801270D0   # default case (game unit 16)
        .set    OBJ_KIND, 0x3C
        .set    OBJ_BLOCK, 0x84
        .set    OBJ_THRESHOLDS, 0x104
        .set    OBJ_BAND_SCALE, 0x250
        .text
__sect_base:
        FUNC    func_801268F4, 0x801268F4, 2140
        lw      $v0, OBJ_BAND_SCALE($a0)        # w
        addiu   $t1, $zero, 5
        div     $zero, $v0, $t1                 # w / 5
        sll     $v1, $v0, 6
        sll     $t2, $v0, 4
        subu    $v1, $v1, $t2
        addu    $v1, $v1, $v0                   # 49w (low 32 bits)
        sll     $t3, $v0, 3
        sll     $t2, $v0, 6
        addu    $t2, $t2, $t3
        sll     $t3, $v0, 1
        addu    $t2, $t2, $t3
        addu    $t2, $t2, $v0                   # 75w (low 32 bits)
        mflo    $t4
        addiu   $t3, $zero, 100
        sb      $t4, OBJ_THRESHOLDS+0($a0)
        div     $zero, $v1, $t3                 # 49w / 100
        mflo    $t4
        sb      $t4, OBJ_THRESHOLDS+1($a0)
        addiu   $t0, $a0, OBJ_BLOCK             # t0 = the kind parameter block
        div     $zero, $t2, $t3                 # 75w / 100
        mflo    $t4
        sb      $t4, OBJ_THRESHOLDS+2($a0)
        sb      $v0, OBJ_THRESHOLDS+3($a0)
        sh      $zero, 0x86($a0)                # bands 0 and 1: +0x02 = 0
        sh      $zero, 0x8E($a0)
        addiu   $v1, $zero, 90
        sh      $v1, 0x96($a0)                  # bands 2 and 3: +0x02 = 90
        sh      $v1, 0x9E($a0)
        addiu   $v1, $zero, 50
        sh      $v1, 0x88($a0)                  # +0x04 = 50
        sh      $v1, 0x90($a0)
        sh      $v1, 0x98($a0)
        sh      $v1, 0xA0($a0)
        sh      $v1, 0x8A($a0)                  # +0x06 = 50
        sh      $v1, 0x92($a0)
        sh      $v1, 0x9A($a0)
        sh      $v1, 0xA2($a0)
        .rept   14
        nop                                     # FILLER
        .endr
        lw      $v1, OBJ_KIND($a0)
        nop
        addiu   $v1, $v1, -10                   # k = kind - 10
        sltiu   $v0, $v1, 121
        beq     $v0, $zero, func_801270D0 - 0x801268F4 + __sect_base  # v0 = 0 on this path
        lui     $at, %hi(kind_case_table)
        sll     $v0, $v1, 2
        addiu   $at, $at, %lo(kind_case_table)
        addu    $at, $at, $v0                   # the table slot
        lw      $v0, 0($at)
        nop
        jr      $v0                             # the case of this kind
        nop
        AT      0x801269F8                      # the case code follows (game unit 16)
