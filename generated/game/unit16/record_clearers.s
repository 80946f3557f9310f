# The two record clearers that func_80126354 (game unit 15) calls when it
# places a moving object.  Leaves: no frame, no loads, every store of r0,
# no register changed.
#   func_80127150: zeroes the 10 bytes a0+0x00..+0x09 (the object's +0x40).
#   func_80127180: zeroes a0+0x00..+0x06, +0x0A..+0x0F, the halfwords
#   +0x10..+0x1E, +0x22 and +0x24 (the object's +0x160); +0x07..+0x09 and
#   the halfword +0x20 keep their values.
        .include "check.inc"
        .text
__sect_base:
        FUNC    func_80127150, 0x80127150, 48
        sb      $zero, 0x00($a0)
        sb      $zero, 0x01($a0)
        sb      $zero, 0x02($a0)
        sb      $zero, 0x03($a0)
        sb      $zero, 0x04($a0)
        sb      $zero, 0x05($a0)
        sb      $zero, 0x06($a0)
        sb      $zero, 0x07($a0)
        sb      $zero, 0x08($a0)
        sb      $zero, 0x09($a0)
        jr      $ra
        nop
        ENDF    func_80127150

        FUNC    func_80127180, 0x80127180, 100
        sh      $zero, 0x10($a0)
        sh      $zero, 0x12($a0)
        sh      $zero, 0x14($a0)
        sh      $zero, 0x16($a0)
        sh      $zero, 0x18($a0)
        sh      $zero, 0x1A($a0)
        sh      $zero, 0x1C($a0)
        sh      $zero, 0x24($a0)        # before +0x1E, as the game's code orders them
        sh      $zero, 0x1E($a0)
        AT      0x801271A4
        sb      $zero, 0x00($a0)
        sb      $zero, 0x01($a0)
        sb      $zero, 0x02($a0)
        sb      $zero, 0x03($a0)
        sb      $zero, 0x04($a0)
        sb      $zero, 0x05($a0)
        sb      $zero, 0x06($a0)
        AT      0x801271C0
        sb      $zero, 0x0A($a0)
        sb      $zero, 0x0B($a0)
        sb      $zero, 0x0C($a0)
        sb      $zero, 0x0D($a0)
        sb      $zero, 0x0E($a0)
        sb      $zero, 0x0F($a0)
        AT      0x801271D8
        sh      $zero, 0x22($a0)
        AT      0x801271DC
        jr      $ra
        nop
        ENDF    func_80127180
