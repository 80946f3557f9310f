# The kind cases of func_801268F4's switch (0x801269F8 up to 0x80127150):
# 14 case entries and their six shared tails, one body (kind_case_body).
# t0 = the object's KindParamBlock (object + 0x84).  Each case stores the 24
# words of the four band records (+0x20..+0x7C, ascending) and then the four
# chance halfwords (+0x00, +0x08, +0x10, +0x18); the tails store from a0, v1
# and v0, so each case leaves there what its tails store.  No loads, no
# stack, no calls; every case ends at the return at 0x80127148.
# Band record g at +0x20 + 24g: threshold 0, threshold 1, 100, durations 0-2.
        .include "check.inc"
        .set    tail_band3_rest, 0x801270A8     # +0x70 from a0, +0x74/+0x78 from v1
        .set    tail_band3_last, 0x801270B4     # +0x7C from v1
        .set    tail_chances01, 0x801270B8      # chances of bands 0, 1 from v0
        .set    tail_chances23, 0x801270C0      # chances of bands 2, 3 from v0
        .set    tail_chances_zero, 0x80127138   # all four chances 0
        .set    tail_return, 0x80127148
        .text
__sect_base:

        FUNC    func_801269F8, 0x801269F8, 104
        addiu   $v1, $zero, 300
        addiu   $a0, $zero, 100
        sw      $zero, 0x20($t0)                # band 0: 0 0 100 300 300 300
        sw      $zero, 0x24($t0)
        sw      $a0, 0x28($t0)
        sw      $v1, 0x2C($t0)
        sw      $v1, 0x30($t0)
        sw      $v1, 0x34($t0)
        addiu   $v0, $zero, 50
        sw      $v0, 0x38($t0)                  # band 1: 50 100 100 300 300 300
        sw      $a0, 0x3C($t0)
        sw      $a0, 0x40($t0)
        sw      $v1, 0x44($t0)
        sw      $v1, 0x48($t0)
        sw      $v1, 0x4C($t0)
        sw      $a0, 0x50($t0)                  # band 2: 100 100 100 300 300 300
        sw      $a0, 0x54($t0)
        sw      $a0, 0x58($t0)
        sw      $v1, 0x5C($t0)
        sw      $v1, 0x60($t0)
        sw      $v1, 0x64($t0)
        sw      $a0, 0x68($t0)                  # band 3: 100 100, rest by the tails
        sw      $a0, 0x6C($t0)
        addiu   $v0, $zero, 90                  # chances 90 90 90 90
        j       tail_band3_rest
        nop
        ENDF    func_801269F8

        FUNC    func_80126A60, 0x80126A60, 144
        addiu   $a0, $zero, 100
        addiu   $v1, $zero, 300
        sw      $zero, 0x20($t0)                # band 0: 0 100 100 300 300 300
        sw      $a0, 0x24($t0)
        sw      $a0, 0x28($t0)
        sw      $v1, 0x2C($t0)
        sw      $v1, 0x30($t0)
        sw      $v1, 0x34($t0)
        addiu   $v0, $zero, 10
        sw      $v0, 0x38($t0)                  # band 1: 10 80 100 300 300 300
        addiu   $a1, $zero, 80
        sw      $a1, 0x3C($t0)
        sw      $a0, 0x40($t0)
        sw      $v1, 0x44($t0)
        sw      $v1, 0x48($t0)
        sw      $v1, 0x4C($t0)
        addiu   $v0, $zero, 60
        sw      $v0, 0x50($t0)                  # band 2: 60 85 100 300 300 300
        addiu   $v0, $zero, 85
        sw      $v0, 0x54($t0)
        sw      $a0, 0x58($t0)
        sw      $v1, 0x5C($t0)
        sw      $v1, 0x60($t0)
        sw      $v1, 0x64($t0)
        sw      $a1, 0x68($t0)                  # band 3: 80 95 100 300 300 300
        addiu   $v0, $zero, 95
        sw      $v0, 0x6C($t0)
        sw      $a0, 0x70($t0)
        sw      $v1, 0x74($t0)
        sw      $v1, 0x78($t0)
        sw      $v1, 0x7C($t0)
        sh      $zero, 0x00($t0)                # chances 0 0 30 30
        sh      $zero, 0x08($t0)
        addiu   $v0, $zero, 30
        j       tail_chances23
        nop
        ENDF    func_80126A60

        FUNC    func_80126AF0, 0x80126AF0, 140
        addiu   $a2, $zero, 100
        addiu   $a1, $zero, 180
        addiu   $a0, $zero, 120
        addiu   $v1, $zero, 60
        addiu   $v0, $zero, 70
        sw      $v0, 0x20($t0)                  # band 0: 70 97 100 180 120 60
        addiu   $v0, $zero, 97
        sw      $v0, 0x24($t0)
        sw      $a2, 0x28($t0)
        sw      $a1, 0x2C($t0)
        sw      $a0, 0x30($t0)
        sw      $v1, 0x34($t0)
        addiu   $v0, $zero, 80
        sw      $v0, 0x38($t0)                  # band 1: 80 90 100 180 120 60
        addiu   $v0, $zero, 90
        sw      $v0, 0x3C($t0)
        sw      $a2, 0x40($t0)
        sw      $a1, 0x44($t0)
        sw      $a0, 0x48($t0)
        sw      $v1, 0x4C($t0)
        sw      $v0, 0x50($t0)                  # band 2: 90 90 100 180 120 60
        sw      $v0, 0x54($t0)
        sw      $a2, 0x58($t0)
        sw      $a1, 0x5C($t0)
        sw      $a0, 0x60($t0)
        sw      $v1, 0x64($t0)
        addiu   $v0, $zero, 95
        sw      $v0, 0x68($t0)                  # band 3: 95 95 100 180 120 60
        sw      $v0, 0x6C($t0)
        sw      $a2, 0x70($t0)
        sw      $a1, 0x74($t0)
        sw      $a0, 0x78($t0)
        addiu   $v0, $zero, 90                  # chances 90 90 90 90
        j       tail_band3_last
        nop
        ENDF    func_80126AF0

        FUNC    func_80126B7C, 0x80126B7C, 136
        addiu   $a0, $zero, 100
        addiu   $v1, $zero, 300
        addiu   $a1, $zero, 90
        sw      $a1, 0x20($t0)                  # band 0: 90 100 100 300 300 300
        sw      $a0, 0x24($t0)
        sw      $a0, 0x28($t0)
        sw      $v1, 0x2C($t0)
        sw      $v1, 0x30($t0)
        sw      $v1, 0x34($t0)
        addiu   $v0, $zero, 50
        sw      $v0, 0x38($t0)                  # band 1: 50 100 100 300 300 300
        sw      $a0, 0x3C($t0)
        sw      $a0, 0x40($t0)
        sw      $v1, 0x44($t0)
        sw      $v1, 0x48($t0)
        sw      $v1, 0x4C($t0)
        sw      $v0, 0x50($t0)                  # band 2: 50 100 100 300 300 300
        sw      $a0, 0x54($t0)
        sw      $a0, 0x58($t0)
        sw      $v1, 0x5C($t0)
        sw      $v1, 0x60($t0)
        sw      $v1, 0x64($t0)
        sw      $a1, 0x68($t0)                  # band 3: 90 95 100 300 300 300
        addiu   $v0, $zero, 95
        sw      $v0, 0x6C($t0)
        sw      $a0, 0x70($t0)
        sw      $v1, 0x74($t0)
        sw      $v1, 0x78($t0)
        sw      $v1, 0x7C($t0)
        addiu   $v0, $zero, 90
        sh      $v0, 0x00($t0)                  # chances 90 90, then 100 100
        sh      $v0, 0x08($t0)
        j       tail_chances23
        addiu   $v0, $zero, 100                 # for the tail
        ENDF    func_80126B7C

        FUNC    func_80126C04, 0x80126C04, 128
        addiu   $v0, $zero, 10
        addiu   $a2, $zero, 98
        addiu   $a1, $zero, 100
        addiu   $v1, $zero, 120
        addiu   $a0, $zero, 60
        sw      $v0, 0x20($t0)                  # bands 0-2: 10 98 100 120 120 60
        sw      $a2, 0x24($t0)
        sw      $a1, 0x28($t0)
        sw      $v1, 0x2C($t0)
        sw      $v1, 0x30($t0)
        sw      $a0, 0x34($t0)
        sw      $v0, 0x38($t0)
        sw      $a2, 0x3C($t0)
        sw      $a1, 0x40($t0)
        sw      $v1, 0x44($t0)
        sw      $v1, 0x48($t0)
        sw      $a0, 0x4C($t0)
        sw      $v0, 0x50($t0)
        sw      $a2, 0x54($t0)
        sw      $a1, 0x58($t0)
        sw      $v1, 0x5C($t0)
        sw      $v1, 0x60($t0)
        sw      $a0, 0x64($t0)
        addiu   $v0, $zero, 30
        sw      $v0, 0x68($t0)                  # band 3: 30 98 100 120 120 60
        sw      $a2, 0x6C($t0)
        sw      $a1, 0x70($t0)
        sw      $v1, 0x74($t0)
        sw      $v1, 0x78($t0)
        sw      $a0, 0x7C($t0)
        j       tail_chances_zero               # chances 0 0 0 0
        nop
        ENDF    func_80126C04

        FUNC    func_80126C84, 0x80126C84, 136
        addiu   $v1, $zero, 85
        addiu   $a0, $zero, 100
        addiu   $v0, $zero, 300
        addiu   $a1, $zero, 420
        sw      $zero, 0x20($t0)                # bands 0, 1: 0 85 100 300 420 300
        sw      $v1, 0x24($t0)
        sw      $a0, 0x28($t0)
        sw      $v0, 0x2C($t0)
        sw      $a1, 0x30($t0)
        sw      $v0, 0x34($t0)
        sw      $zero, 0x38($t0)
        sw      $v1, 0x3C($t0)
        sw      $a0, 0x40($t0)
        sw      $v0, 0x44($t0)
        sw      $a1, 0x48($t0)
        sw      $v0, 0x4C($t0)
        addiu   $a1, $zero, 600
        sw      $v1, 0x50($t0)                  # bands 2, 3: 85 85 100 600 300 300
        sw      $v1, 0x54($t0)
        sw      $a0, 0x58($t0)
        sw      $a1, 0x5C($t0)
        sw      $v0, 0x60($t0)
        sw      $v0, 0x64($t0)
        sw      $v1, 0x68($t0)
        sw      $v1, 0x6C($t0)
        sw      $a0, 0x70($t0)
        sw      $a1, 0x74($t0)
        sw      $v0, 0x78($t0)
        sw      $v0, 0x7C($t0)
        sh      $zero, 0x00($t0)                # chances 0 0 50 50
        sh      $zero, 0x08($t0)
        addiu   $v0, $zero, 50
        j       tail_chances23
        nop
        ENDF    func_80126C84

        FUNC    func_80126D0C, 0x80126D0C, 128
        addiu   $a3, $zero, 80
        addiu   $a2, $zero, 98
        addiu   $a1, $zero, 100
        addiu   $a0, $zero, 120
        addiu   $v1, $zero, 600
        addiu   $v0, $zero, 150
        sw      $a3, 0x20($t0)                  # all bands: 80 98 100 120 600 150
        sw      $a2, 0x24($t0)
        sw      $a1, 0x28($t0)
        sw      $a0, 0x2C($t0)
        sw      $v1, 0x30($t0)
        sw      $v0, 0x34($t0)
        sw      $a3, 0x38($t0)
        sw      $a2, 0x3C($t0)
        sw      $a1, 0x40($t0)
        sw      $a0, 0x44($t0)
        sw      $v1, 0x48($t0)
        sw      $v0, 0x4C($t0)
        sw      $a3, 0x50($t0)
        sw      $a2, 0x54($t0)
        sw      $a1, 0x58($t0)
        sw      $a0, 0x5C($t0)
        sw      $v1, 0x60($t0)
        sw      $v0, 0x64($t0)
        sw      $a3, 0x68($t0)
        sw      $a2, 0x6C($t0)
        sw      $a1, 0x70($t0)
        sw      $a0, 0x74($t0)
        sw      $v1, 0x78($t0)
        sw      $v0, 0x7C($t0)
        j       tail_chances01
        addiu   $v0, $zero, 65                  # chances 65 65 65 65
        ENDF    func_80126D0C

        FUNC    func_80126D8C, 0x80126D8C, 116
        addiu   $v0, $zero, 100
        addiu   $v1, $zero, 300
        addiu   $a0, $zero, 600
        sw      $zero, 0x20($t0)                # all bands: 0 0 100 300 300 600
        sw      $zero, 0x24($t0)
        sw      $v0, 0x28($t0)
        sw      $v1, 0x2C($t0)
        sw      $v1, 0x30($t0)
        sw      $a0, 0x34($t0)
        sw      $zero, 0x38($t0)
        sw      $zero, 0x3C($t0)
        sw      $v0, 0x40($t0)
        sw      $v1, 0x44($t0)
        sw      $v1, 0x48($t0)
        sw      $a0, 0x4C($t0)
        sw      $zero, 0x50($t0)
        sw      $zero, 0x54($t0)
        sw      $v0, 0x58($t0)
        sw      $v1, 0x5C($t0)
        sw      $v1, 0x60($t0)
        sw      $a0, 0x64($t0)
        sw      $zero, 0x68($t0)
        sw      $zero, 0x6C($t0)
        sw      $v0, 0x70($t0)
        sw      $v1, 0x74($t0)
        sw      $v1, 0x78($t0)
        sw      $a0, 0x7C($t0)
        j       tail_chances_zero               # chances 0 0 0 0
        nop
        ENDF    func_80126D8C

        FUNC    func_80126E00, 0x80126E00, 148
        addiu   $a3, $zero, 15
        addiu   $a1, $zero, 90
        addiu   $a0, $zero, 100
        addiu   $a2, $zero, 600
        addiu   $v1, $zero, 300
        sw      $a3, 0x20($t0)                  # band 0: 15 90 100 600 300 300
        sw      $a1, 0x24($t0)
        sw      $a0, 0x28($t0)
        sw      $a2, 0x2C($t0)
        sw      $v1, 0x30($t0)
        sw      $v1, 0x34($t0)
        sw      $a1, 0x38($t0)                  # band 1: 90 95 100 480 180 180
        addiu   $v0, $zero, 95
        sw      $v0, 0x3C($t0)
        sw      $a0, 0x40($t0)
        addiu   $v0, $zero, 480
        sw      $v0, 0x44($t0)
        addiu   $v0, $zero, 180
        sw      $v0, 0x48($t0)
        sw      $v0, 0x4C($t0)
        sw      $a3, 0x50($t0)                  # bands 2, 3: as band 0
        sw      $a1, 0x54($t0)
        sw      $a0, 0x58($t0)
        sw      $a2, 0x5C($t0)
        sw      $v1, 0x60($t0)
        sw      $v1, 0x64($t0)
        sw      $a3, 0x68($t0)
        sw      $a1, 0x6C($t0)
        sw      $a0, 0x70($t0)
        sw      $a2, 0x74($t0)
        sw      $v1, 0x78($t0)
        sw      $v1, 0x7C($t0)
        sh      $zero, 0x00($t0)                # chances 0 0 10 10
        sh      $zero, 0x08($t0)
        addiu   $v0, $zero, 10
        j       tail_chances23
        nop
        ENDF    func_80126E00

        FUNC    func_80126E94, 0x80126E94, 132
        addiu   $a0, $zero, 100
        addiu   $v1, $zero, 300
        sw      $zero, 0x20($t0)                # band 0: 0 0 100 300 100 100
        sw      $zero, 0x24($t0)
        sw      $a0, 0x28($t0)
        sw      $v1, 0x2C($t0)
        sw      $a0, 0x30($t0)
        sw      $a0, 0x34($t0)
        addiu   $a1, $zero, 120
        sw      $zero, 0x38($t0)                # bands 1, 2: 0 0 100 300 300 120
        sw      $zero, 0x3C($t0)
        sw      $a0, 0x40($t0)
        sw      $v1, 0x44($t0)
        sw      $v1, 0x48($t0)
        sw      $a1, 0x4C($t0)
        sw      $zero, 0x50($t0)
        sw      $zero, 0x54($t0)
        sw      $a0, 0x58($t0)
        sw      $v1, 0x5C($t0)
        sw      $v1, 0x60($t0)
        sw      $a1, 0x64($t0)
        addiu   $v0, $zero, 65
        sw      $v0, 0x68($t0)                  # band 3: 65 65 100 300 300 120
        sw      $v0, 0x6C($t0)
        sw      $a0, 0x70($t0)
        sw      $v1, 0x74($t0)
        sw      $v1, 0x78($t0)
        sw      $a1, 0x7C($t0)
        sh      $zero, 0x00($t0)                # chances 0 0 5 5
        sh      $zero, 0x08($t0)
        addiu   $v0, $zero, 5
        j       tail_chances23
        nop
        ENDF    func_80126E94

        FUNC    func_80126F18, 0x80126F18, 132
        addiu   $v0, $zero, 100
        addiu   $a0, $zero, 300
        sw      $zero, 0x20($t0)                # band 0: 0 100 100 300 300 300
        sw      $v0, 0x24($t0)
        sw      $v0, 0x28($t0)
        sw      $a0, 0x2C($t0)
        sw      $a0, 0x30($t0)
        sw      $a0, 0x34($t0)
        addiu   $a1, $zero, 95
        addiu   $v1, $zero, 600
        sw      $a1, 0x38($t0)                  # bands 1-3: 95 100 100 600 600 300
        sw      $v0, 0x3C($t0)
        sw      $v0, 0x40($t0)
        sw      $v1, 0x44($t0)
        sw      $v1, 0x48($t0)
        sw      $a0, 0x4C($t0)
        sw      $a1, 0x50($t0)
        sw      $v0, 0x54($t0)
        sw      $v0, 0x58($t0)
        sw      $v1, 0x5C($t0)
        sw      $v1, 0x60($t0)
        sw      $a0, 0x64($t0)
        sw      $a1, 0x68($t0)
        sw      $v0, 0x6C($t0)
        sw      $v0, 0x70($t0)
        sw      $v1, 0x74($t0)
        sw      $v1, 0x78($t0)
        sw      $a0, 0x7C($t0)
        sh      $zero, 0x00($t0)                # chances 0 0 5 5
        sh      $zero, 0x08($t0)
        addiu   $v0, $zero, 5
        j       tail_chances23
        nop
        ENDF    func_80126F18

        FUNC    func_80126F9C, 0x80126F9C, 156
        addiu   $a0, $zero, 100
        addiu   $v1, $zero, 300
        sw      $zero, 0x20($t0)                # band 0: 0 100 100 300 300 300
        sw      $a0, 0x24($t0)
        sw      $a0, 0x28($t0)
        sw      $v1, 0x2C($t0)
        sw      $v1, 0x30($t0)
        sw      $v1, 0x34($t0)
        addiu   $v0, $zero, 10
        sw      $v0, 0x38($t0)                  # band 1: 10 80 100 300 300 300
        addiu   $a1, $zero, 80
        sw      $a1, 0x3C($t0)
        sw      $a0, 0x40($t0)
        sw      $v1, 0x44($t0)
        sw      $v1, 0x48($t0)
        sw      $v1, 0x4C($t0)
        addiu   $v0, $zero, 60
        sw      $v0, 0x50($t0)                  # band 2: 60 85 100 300 300 300
        addiu   $v0, $zero, 85
        sw      $v0, 0x54($t0)
        sw      $a0, 0x58($t0)
        sw      $v1, 0x5C($t0)
        sw      $v1, 0x60($t0)
        sw      $v1, 0x64($t0)
        sw      $a1, 0x68($t0)                  # band 3: 80 95 100 300 300 300
        addiu   $v0, $zero, 95
        sw      $v0, 0x6C($t0)
        sw      $a0, 0x70($t0)
        sw      $v1, 0x74($t0)
        sw      $v1, 0x78($t0)
        sw      $v1, 0x7C($t0)
        sh      $zero, 0x00($t0)                # chances 0 0 30 50
        sh      $zero, 0x08($t0)
        addiu   $v0, $zero, 30
        sh      $v0, 0x10($t0)
        addiu   $v0, $zero, 50
        sh      $v0, 0x18($t0)
        j       tail_return
        nop
        ENDF    func_80126F9C

        FUNC    func_80127038, 0x80127038, 152
        addiu   $a0, $zero, 100
        addiu   $v1, $zero, 300
        addiu   $a1, $zero, 90
        addiu   $v0, $zero, 30
        sw      $v0, 0x20($t0)                  # band 0: 30 90 100 300 300 300
        sw      $a1, 0x24($t0)
        sw      $a0, 0x28($t0)
        sw      $v1, 0x2C($t0)
        sw      $v1, 0x30($t0)
        sw      $v1, 0x34($t0)
        addiu   $v0, $zero, 60
        sw      $v0, 0x38($t0)                  # band 1: 60 80 100 300 300 300
        addiu   $v0, $zero, 80
        sw      $v0, 0x3C($t0)
        sw      $a0, 0x40($t0)
        sw      $v1, 0x44($t0)
        sw      $v1, 0x48($t0)
        sw      $v1, 0x4C($t0)
        sw      $a1, 0x50($t0)                  # band 2: 90 95 100 300 300 300
        addiu   $v0, $zero, 95
        sw      $v0, 0x54($t0)
        sw      $a0, 0x58($t0)
        sw      $v1, 0x5C($t0)
        sw      $v1, 0x60($t0)
        sw      $v1, 0x64($t0)
        sw      $a1, 0x68($t0)                  # band 3: 90 90, rest by the tails
        sw      $a1, 0x6C($t0)
        addiu   $v0, $zero, 100                 # chances 100 100 100 100
        AT      0x801270A8                      # runs on into the tails
L_band3_rest:
        sw      $a0, 0x70($t0)
        sw      $v1, 0x74($t0)
        sw      $v1, 0x78($t0)
        AT      0x801270B4
L_band3_last:
        sw      $v1, 0x7C($t0)
        AT      0x801270B8
L_chances01:
        sh      $v0, 0x00($t0)
        sh      $v0, 0x08($t0)
        AT      0x801270C0
L_chances23:
        sh      $v0, 0x10($t0)
        sh      $v0, 0x18($t0)
        j       tail_return
        nop
        ENDF    func_80127038

        FUNC    func_801270D0, 0x801270D0, 128
        addiu   $v0, $zero, 100
        addiu   $v1, $zero, 300
        sw      $v0, 0x20($t0)                  # all bands: 100 100 100 300 0 0
        sw      $v0, 0x24($t0)
        sw      $v0, 0x28($t0)
        sw      $v1, 0x2C($t0)
        sw      $zero, 0x30($t0)
        sw      $zero, 0x34($t0)
        sw      $v0, 0x38($t0)
        sw      $v0, 0x3C($t0)
        sw      $v0, 0x40($t0)
        sw      $v1, 0x44($t0)
        sw      $zero, 0x48($t0)
        sw      $zero, 0x4C($t0)
        sw      $v0, 0x50($t0)
        sw      $v0, 0x54($t0)
        sw      $v0, 0x58($t0)
        sw      $v1, 0x5C($t0)
        sw      $zero, 0x60($t0)
        sw      $zero, 0x64($t0)
        sw      $v0, 0x68($t0)
        sw      $v0, 0x6C($t0)
        sw      $v0, 0x70($t0)
        sw      $v1, 0x74($t0)
        sw      $zero, 0x78($t0)
        sw      $zero, 0x7C($t0)
        AT      0x80127138                      # runs on: chances 0 0 0 0
L_chances_zero:
        sh      $zero, 0x00($t0)
        sh      $zero, 0x08($t0)
        sh      $zero, 0x10($t0)
        sh      $zero, 0x18($t0)
        AT      0x80127148
L_return:
        jr      $ra
        nop
        ENDF    func_801270D0
