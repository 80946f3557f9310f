# func_8012A504 (stand-in until unit 17 is built): the first callee of
# scene 5's set-up.  Way points 0 to 99 of the stand-in layout, the nodes of
# records 0 to 12, then func_8012BB10.  56-byte frame with ra, fp and s0 to
# s7, which it uses and restores; returns with sp as on entry.
        .include "check.inc"
        .include "way_points.inc"
        .set    func_8012BB10, 0x8012BB10
        .text
__sect_base:
        FUNC    func_8012A504, 0x8012A504, 348
        addiu   $sp, $sp, -56
        sw      $ra, 0x34($sp)
        sw      $fp, 0x30($sp)
        sw      $s7, 0x2C($sp)
        sw      $s6, 0x28($sp)
        sw      $s5, 0x24($sp)
        sw      $s4, 0x20($sp)
        sw      $s3, 0x1C($sp)
        sw      $s2, 0x18($sp)
        sw      $s1, 0x14($sp)
        sw      $s0, 0x10($sp)
        WAY_POINTS 0, 100, $s0, $s1, $s2, $s3, $fp
        addiu   $s4, $zero, 172                 # the ring closes at record 0
        lui     $s5, %hi(scene_records + REC_LINKS)
        sh      $s4, %lo(scene_records + REC_LINKS)($s5)
        addu    $s6, $zero, $zero
        addu    $s7, $zero, $zero
        NODE    0, 3
        NODE    1, 3
        NODE    2, 4
        NODE    3, 2
        NODE    4, 1
        NODE    5, 4
        NODE    6, 1
        NODE    7, 1
        NODE    8, 2
        NODE    9, 8
        NODE    10, 6
        NODE    11, 7
        NODE    12, 10
        jal     func_8012BB10
        nop
        lw      $s0, 0x10($sp)
        lw      $s1, 0x14($sp)
        lw      $s2, 0x18($sp)
        lw      $s3, 0x1C($sp)
        lw      $s4, 0x20($sp)
        lw      $s5, 0x24($sp)
        lw      $s6, 0x28($sp)
        lw      $s7, 0x2C($sp)
        lw      $fp, 0x30($sp)
        lw      $ra, 0x34($sp)
        addiu   $sp, $sp, 56
        jr      $ra
        nop
        ENDF    func_8012A504
