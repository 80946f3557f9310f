#!/usr/bin/env python3
"""Writes func_80127F4C.s, the listing of scene 3's set-up routine.

The routine's own part is one straight run of 309 constant stores into the
50 way points of scene 3; typing it by hand invites slips, so this script
holds the scene's layout once as data and emits the run from it.

Command line: tools/recomp/listgen.py (--check, --out-dir).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "recomp"))
import listgen  # noqa: E402


START = 0x80127F4C
LENGTH = 3508
OWN = 0x80128194            # the own part's resume entry (first word of the run)
EPILOGUE = 0x80128CD0       # first word after the run
RECORD_BASE = 0x801B5F98
RECORD_SIZE = 28
SEAM_VALUE = 9600           # s0, set in the row loop's delay slot
COPY = "copy"               # a link copied from record 48's links[0]

# The scene's 50 way points: pos_x, pos_y, links, link_values[0..2]
# (None = left at the common steps' 120) and link_count.
RECORDS = [
    (9600, -9104, [6, 47], (160, 160, None), 2),            # 0
    (-16656, 5680, [29, 30], (160, 160, None), 2),          # 1
    (16656, 5680, [19, 20], (160, 160, None), 2),           # 2
    (-9600, -9104, [44, 45], (160, 160, None), 2),          # 3
    (0, 9104, [25, 26], (160, 160, None), 2),               # 4
    (16656, -3808, [9, 10, 48], (None, None, 160), 3),      # 5
    (15904, -9104, [0, 7], (None, None, None), 2),          # 6
    (16416, -8912, [6, 8], (None, None, None), 2),          # 7
    (16656, -8384, [7, 9], (None, None, None), 2),          # 8
    (16656, -6000, [5, 8], (160, 160, None), 2),            # 9
    (16944, -3280, [COPY, 11], (80, 80, None), 2),          # 10
    (17400, -3048, [10, 12], (80, 80, None), 2),            # 11
    (17888, -2864, [11, 13], (80, 80, None), 2),            # 12
    (18080, -2336, [12, 14], (None, None, None), 2),        # 13
    (18080, -1160, [13, 15], (None, None, None), 2),        # 14
    (17888, -688, [14, 16], (80, 80, None), 2),             # 15
    (17360, -480, [15, 17], (80, 80, None), 2),             # 16
    (16864, -272, [16, 18], (80, 80, None), 2),             # 17
    (16656, 240, [COPY, 17, 48], (None, None, None), 3),    # 18
    (16656, 2960, [18, 20], (160, 160, None), 2),           # 19
    (16656, 8384, [2, 19], (None, None, None), 2),          # 20
    (16416, 8912, [2, 21], (None, None, None), 2),          # 21
    (15904, 9104, [21, 23], (None, None, None), 2),         # 22
    (9600, 9104, [22, 24], (160, 160, None), 2),            # 23
    (4800, 9104, [23, 25], (160, 160, None), 2),            # 24
    (-4800, 9104, [4, 24], (160, 160, None), 2),            # 25
    (-9600, 9104, [4, 27], (160, 160, None), 2),            # 26
    (-15856, 9104, [26, 28], (None, None, None), 2),        # 27
    (-16416, 8912, [27, 29], (None, None, None), 2),        # 28
    (-16656, 8384, [1, 28], (None, None, None), 2),         # 29
    (-16656, 2960, [1, 31], (160, 160, None), 2),           # 30
    (-16656, 240, [30, 32, 49], (None, None, None), 3),     # 31
    (-16864, -272, [31, 33], (80, 80, None), 2),            # 32
    (-17360, -480, [32, 34], (80, 80, None), 2),            # 33
    (-17888, -688, [33, 35], (80, 80, None), 2),            # 34
    (-18080, -1160, [34, 36], (None, None, None), 2),       # 35
    (-18080, -2336, [35, 37], (None, None, None), 2),       # 36
    (-17888, -2864, [36, 38], (None, None, None), 2),       # 37
    (-17400, -3048, [37, 39], (None, None, None), 2),       # 38
    (-16944, -3280, [38, 40], (None, None, None), 2),       # 39
    (-16656, -3808, [39, 41, 49], (None, None, None), 3),   # 40
    (-16656, -6000, [40, 42], (160, 160, None), 2),         # 41
    (-16656, -8384, [41, 43], (None, None, None), 2),       # 42
    (-16416, -8912, [42, 44], (None, None, None), 2),       # 43
    (-15904, -9104, [3, 43], (None, None, None), 2),        # 44
    (-4800, -9104, [3, 46], (160, 160, None), 2),           # 45
    (0, -9104, [45, 47], (160, 160, None), 2),              # 46
    (4800, -9104, [46, 0], (160, 160, None), 2),            # 47
    (16576, -1696, [5, 18], (160, 160, None), 2),           # 48
    (-16656, 1920, [31, 40], (160, 160, None), 2),          # 49
]
COPY_SOURCE = (48, "REC_LINKS")     # record 48's links[0], stored before the copies

# Registers that hold constants.  The temporaries must end holding these
# values (the last constant each one was loaded with); s1-s7 and fp are
# restored by the epilogue.  s0 carries the seam's 9600 and then the copies.
FINAL = [("v0", 1920), ("v1", 2), ("a0", 160), ("a1", 43), ("a2", 40),
         ("a3", 38), ("t0", 34), ("t1", -17888), ("t2", 31), ("t3", -16656),
         ("t4", -9104), ("t5", 49), ("t6", 3), ("t7", 18), ("t8", 19),
         ("t9", -1160)]
POOL = ["s1", "s2", "s3", "s4", "s5", "s6", "s7", "fp",
        "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4",
        "t5", "t6", "t7", "t8", "t9"]
# Two values are loaded twice: the records from this one down take the
# second load, which is the one the temporaries end with.
SPLIT_BELOW = 25
SPLIT_VALUES = (2, 160)

FIELD_WIDTH = {"REC_POS_X": "sw", "REC_POS_Y": "sw", "REC_LINKS": "sh",
               "REC_LINK_VALUES": "sh", "REC_LINK_COUNT": "sb"}


def stores():
    """Every store of the run as (record, field symbol, slot, value)."""
    out = []
    for n, (x, y, links, values, count) in enumerate(RECORDS):
        out.append((n, "REC_POS_X", 0, x))
        out.append((n, "REC_POS_Y", 0, y))
        for j, v in enumerate(links):
            out.append((n, "REC_LINKS", j, v))
        for j, v in enumerate(values):
            if v is not None:
                out.append((n, "REC_LINK_VALUES", j, v))
        out.append((n, "REC_LINK_COUNT", 0, count))
    return out


def address(n, field, slot):
    suffix = " + %d" % (2 * slot) if slot else ""
    return "scene_records + %d * 28 + %s%s" % (n, field, suffix)


def plan():
    """The run as groups (value, register, stores); s0 and zero need no load.

    Stores sharing a value go out together after one load of it, in
    descending record order; the group order puts 9600 and 47 first and
    the temporaries' final values last."""
    by_value = {}
    for s in stores():
        by_value.setdefault(s[3], []).append(s)
    for group in by_value.values():
        group.sort(key=lambda s: (-s[0], s[1], s[2]))

    groups = [(SEAM_VALUE, "s0", by_value.pop(SEAM_VALUE))]
    zeros = by_value.pop(0)
    copies = by_value.pop(COPY)
    late = {}
    for v in SPLIT_VALUES:
        group = by_value.pop(v)
        by_value[("early", v)] = [s for s in group if s[0] >= SPLIT_BELOW]
        late[v] = [s for s in group if s[0] < SPLIT_BELOW]
    final_values = [v for _r, v in FINAL]
    middle = [47] + sorted((k for k in by_value if k not in final_values and k != 47),
                           key=lambda k: (-max(s[0] for s in by_value[k]), str(k)))
    pool = 0
    for key in middle:
        value = key[1] if isinstance(key, tuple) else key
        groups.append((value, POOL[pool % len(POOL)], by_value.pop(key)))
        pool += 1
        if key == 47:
            groups.append((0, "zero", zeros))
    for reg, value in FINAL:
        groups.append((value, reg, late[value] if value in late else by_value.pop(value)))
    assert not by_value, by_value
    return groups, copies


def emit_group(lines, value, reg, group):
    if reg not in ("s0", "zero"):
        if value < 0:
            lines.append("        addiu   $%s, $zero, %d" % (reg, value))
        else:
            lines.append("        ori     $%s, $zero, %d" % (reg, value))
    for n, field, slot, _v in group:
        lines += listgen.store_at(FIELD_WIDTH[field], reg, address(n, field, slot))


def emit_copy(lines, n, slot):
    src = address(COPY_SOURCE[0], COPY_SOURCE[1], 0)
    dst = address(n, "REC_LINKS", slot)
    lines.append("        lui     $s0, %%hi(%s)" % src)
    lines.append("        lhu     $s0, %%lo(%s)($s0)        # record 48's links[0]" % src)
    lines.append("        lui     $at, %%hi(%s)" % dst)
    lines.append("        sh      $s0, %%lo(%s)($at)" % dst)


def own_part():
    groups, copies = plan()
    lines = []
    loads = {"ori": 0, "addiu": 0}
    for value, reg, group in groups:
        emit_group(lines, value, reg, group)
        if reg not in ("s0", "zero"):
            loads["ori" if value >= 0 else "addiu"] += 1
        if any(s[0] == COPY_SOURCE[0] and s[1] == COPY_SOURCE[1] and s[2] == 0 for s in group):
            lines.append("        # copies of the link just stored")
            for n, _f, slot, _v in sorted(copies, key=lambda s: s[0]):
                emit_copy(lines, n, slot)
    words = sum(1 for l in lines if not l.lstrip().startswith("#"))
    if words != (EPILOGUE - OWN) // 4:
        raise SystemExit("gen: the run is %d words, the routine has room for %d" % (words, (EPILOGUE - OWN) // 4))
    if loads != {"ori": 71, "addiu": 26}:
        raise SystemExit("gen: constant loads %r" % loads)
    return lines


HEADER = "\n".join(listgen.banner(__file__, "its table of scene 3's way points")) + """
#
# func_80127F4C: scene 3 set-up.  Common steps (50 way points, link value
# 120, 5 start slots, one node (-24000, -12000) + (48000, 24000)), then one
# straight run giving the 50 way points their positions, links, link counts
# and the link values 80 or 160 of 27 records, and the epilogue.  40-byte frame
# with s0-s7 and fp.  Changes at, v0, v1, a0-a3, t0-t9.
# The order of the run's stores and its register choice are ours (GUESS):
# stores of one value follow one load of it; record 48's links[0] is
# stored before the two records that copy it read it back.
        .include "check.inc"
        .include "scene_common.inc"
        .set    REC_POS_X, 0x00
        .set    REC_POS_Y, 0x04

# Fails the assembly unless the next word sits at guest pc.
        .macro  AT_PC pc
        .if     ((\\pc) - __sect_addr - (. - __sect_base)) != 0
        .error  "not at \\pc"
        .endif
        .endm

        .text
__sect_base:
        FUNC    func_80127F4C, 0x80127F4C, 3508
        addiu   $sp, $sp, -40
        sw      $fp, 0x20($sp)
        sw      $s7, 0x1C($sp)
        sw      $s6, 0x18($sp)
        sw      $s5, 0x14($sp)
        sw      $s4, 0x10($sp)
        sw      $s3, 0x0C($sp)
        sw      $s2, 0x08($sp)
        sw      $s1, 0x04($sp)
        sw      $s0, 0x00($sp)
        SCENE_COMMON 0x80127F98, 0x80127FEC, 0x8012801C, 0x80128040, 0x80128058, 0x80128094, 0x801280F8, 0x8012810C, 0x80128130, 0x80128170, 0x80128194, 50, 120, 5, 1, 1, -24000, -12000, 0, 48000, 24000, "ori $s0, $zero, 9600"
# The run: 309 stores, each through its own lui of at.
"""

FOOTER = """\
        AT_PC   0x80128CD0
        lw      $fp, 0x20($sp)
        lw      $s7, 0x1C($sp)
        lw      $s6, 0x18($sp)
        lw      $s5, 0x14($sp)
        lw      $s4, 0x10($sp)
        lw      $s3, 0x0C($sp)
        lw      $s2, 0x08($sp)
        lw      $s1, 0x04($sp)
        lw      $s0, 0x00($sp)
        jr      $ra
        addiu   $sp, $sp, 40
        nop                             # FILLER: never executed
        ENDF    func_80127F4C
"""


def render():
    return HEADER + "\n".join(own_part()) + "\n" + FOOTER


if __name__ == "__main__":
    sys.exit(listgen.main(__file__, {"func_80127F4C.s": render}))
