# func_8012C064 (stand-in until unit 17 is built): link values 120 of
# records 124 to 171, then way points 124 to 172 of the stand-in layout.
# Leaf, no frame; changes t0 to t4 and at.
        .include "check.inc"
        .include "way_points.inc"
        .text
__sect_base:
        FUNC    func_8012C064, 0x8012C064, 128
        LINK_VALUES 124, 172, 120, $t0, $t1, $t2
        WAY_POINTS 124, 173, $t0, $t1, $t2, $t3, $t4
        lui     $t0, %hi(scene_records + 172 * 28 + REC_LINKS + 2)
        jr      $ra
        sh      $zero, %lo(scene_records + 172 * 28 + REC_LINKS + 2)($t0)  # the ring closes at record 172
        ENDF    func_8012C064
