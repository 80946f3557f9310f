#!/usr/bin/env python3
# Writes func_80128D00.s, the scene 4 set-up routine, from the scene's way-point
# table below: prologue, the common steps (SCENE_COMMON), the straight run of
# 236 stores that lays out the 42 way points, and the epilogue.
# Command line: tools/recomp/listgen.py (--check, --out-dir).
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "recomp"))
import listgen  # noqa: E402

# The 42 way points after the run: pos_x, pos_y, links[0..3], link_count.
# '-' = the run leaves the field alone; a trailing 'c' marks a value the run
# copies from an earlier stored field (COPIES) instead of loading a constant.
WAYPOINTS = """
0   4800   2400   13   34   21   27  4
1   9600  -2400   21c  24   25   -   3
2   0     -7056   7    17   18   -   3
3  -4656   7056   10   11   -    -   2
4   14256  7056   29   30   -    -   2
5   14256 -7056   23   33   -    -   2
6  -4656  -144    8    9    15   -   3
7  -4656  -7056   2    8    -    -   2
8  -4656  -4944   6    7    17   -   3
9  -4656   1320   6    10   -    -   2
10 -4656   4656   3    9    12   -   3
11  0      7056   3    12   20   -   3
12  0      4656   10   11   13c  -   3
13  0      2400c  0    12   14   -   3
14  0      1320   13   15   -    -   2
15  0     -144    6    14   16   -   3
16  0     -2400   15   17   19   -   3
17  0     -4944   2    8    16   -   3
18  2256  -7056   2    22   37   -   3
19  2256  -2400   16   21c  37   -   3
20  4800   7056   11   34c  -    -   2
21  4800  -2400   0    1    19   35  3
22  4800  -7056   18c  35   -    -   2
23  9600  -7056   5    24c  -    -   2
24  9600  -4944   1    23   33   -   3
25  9600  -144    1    26   32   -   3
26  9600   1320   25c  27c  -    -   2
27  9600   2400c  0    26   28   -   3
28  9600   4656   27   29   30   -   3
29  9600   7056   4    28   -    -   2
30  14256  4656   28   30   32   -   3
31  14256  1320   30   32   -    -   2
32  14256 -144    25   31   33   -   3
33  14256 -4944   5    24c  32   -   3
34  4800   4040   0    20   28   -   3
35  4800  -4560   21   22   36   -   3
36  9600  -3960   1    24   35   -   3
37  2400  -4800   18   19   35   -   3
38  7520  -6800   39   -    -    -   1
39  7040  -5160   35   36   -    -   2
40  7200   4960   28   34   -    -   2
41  7360   6760   40   -    -    -   1
"""

# Copies: (destination record, field), (source record, field).
COPIES = [
    ((1, "links0"), (35, "links0")),
    ((12, "links2"), (14, "links0")),
    ((13, "pos_y"), (37, "pos_x")),
    ((19, "links1"), (35, "links0")),
    ((20, "links1"), (40, "links1")),
    ((22, "links0"), (37, "links0")),
    ((23, "links1"), (36, "links1")),
    ((26, "links0"), (32, "links0")),
    ((26, "links1"), (28, "links0")),
    ((27, "pos_y"), (37, "pos_x")),
    ((33, "links1"), (36, "links1")),
]

# (field, offset symbol, store, copy load)
FIELDS = [
    ("pos_x", "REC_POS_X", "sw", "lw"),
    ("pos_y", "REC_POS_Y", "sw", "lw"),
    ("links0", "REC_LINKS+0", "sh", "lhu"),
    ("links1", "REC_LINKS+2", "sh", "lhu"),
    ("links2", "REC_LINKS+4", "sh", "lhu"),
    ("links3", "REC_LINKS+6", "sh", "lhu"),
    ("link_count", "REC_LINK_COUNT", "sb", None),
]

SEAM_REG, SEAM_VALUE = "t9", 4800     # loaded in the row loop's delay slot

# The temporaries keep the last constant loaded into them; these are the
# values the routine leaves behind, so they are loaded last, in this order.
FINAL = [("v0", 40), ("v1", 1), ("a0", 36), ("a1", 28), ("a2", 2),
         ("a3", 9600), ("t0", 1), ("t1", 35), ("t2", 5), ("t3", 22),
         ("t4", 19), ("t5", -7056), ("t6", 17), ("t7", 4656), ("t8", 30)]

# Constants whose stores are split over two loads (besides 1, which the
# final registers hold twice): the routine loads 67 constants in all.
SPLIT = [3, 2, 9600]

# Registers for the earlier constants, in turn (s2 carries the copies).
ROTATION = ["s0", "s1", "s3", "s4", "s5", "s6", "s7", "fp",
            "v0", "v1", "a0", "a1", "a2", "a3",
            "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8"]

COMMON = ("0x80128D4C, 0x80128DA0, 0x80128DD0, 0x80128DF4, 0x80128E0C, "
          "0x80128E48, 0x80128EAC, 0x80128EC0, 0x80128EE4, 0x80128F24, "
          "0x80128F48, 42, 160, 6, 1, 1, -6400, -8000, 0, 22400, 16000, "
          '"addiu $t9, $zero, 4800"')


def parse():
    recs = {}
    for line in WAYPOINTS.strip().splitlines():
        cols = line.split()
        rec = int(cols[0])
        for (name, _, _, _), text in zip(FIELDS, cols[1:]):
            if text == "-":
                continue
            recs[(rec, name)] = (int(text.rstrip("c")), text.endswith("c"))
    return recs


def field_text(name):
    return name[:-1] + "[" + name[-1] + "]" if name.startswith("links") else name


def store_line(rec, name, reg):
    sym, op = {f[0]: (f[1], f[2]) for f in FIELDS}[name]
    addr = "scene_records+%d*28+%s" % (rec, sym)
    return listgen.store_at(op, reg, addr, "   # record %d %s" % (rec, field_text(name)))


def generate():
    recs = parse()
    copies = {dst: src for dst, src in COPIES}
    for dst, src in COPIES:
        assert recs[dst][1] and not recs[src][1], (dst, src)
        assert recs[dst][0] == recs[src][0], (dst, src)
    assert sum(1 for v in recs.values() if v[1]) == len(COPIES)

    # Constant stores grouped by value, in record order; 2400 first (record
    # 37's pos_x, then record 0's pos_y) as the game's run begins.
    groups = {}
    for key in sorted(recs, key=lambda k: (k[0], [f[0] for f in FIELDS].index(k[1]))):
        value, copied = recs[key]
        if not copied:
            groups.setdefault(value, []).append(key)
    groups[2400].sort(key=lambda k: -k[0])
    zeros = groups.pop(0)
    seam = groups.pop(SEAM_VALUE)

    # Plan the loads: (register, value, stores).
    finals = [v for _, v in FINAL]
    early_values = [v for v in groups if v not in finals]
    early_values.sort(key=lambda v: (v != 2400, v))
    plan = []
    pending = dict(groups)
    for v in SPLIT:                         # first half loaded early
        half = len(pending[v]) // 2
        plan.append([None, v, pending[v][:half]])
        pending[v] = pending[v][half:]
    for v in early_values:
        plan.append([None, v, pending.pop(v)])
    plan.sort(key=lambda p: (p[1] != 2400,))  # 2400 leads
    for i, p in enumerate(plan):
        p[0] = ROTATION[i % len(ROTATION)]
    ones = pending.pop(1)
    for reg, v in FINAL:
        if v == 1:
            take = ones[:3] if reg == "v1" else ones[3:]
            plan.append([reg, v, take])
        else:
            plan.append([reg, v, pending.pop(v)])
    assert not pending, pending

    out = []
    n_imm = n_store = n_neg = 0
    for reg, v, keys in plan:
        if v < 0:
            out.append("        addiu   $%s, $zero, %d" % (reg, v))
            n_neg += 1
        else:
            out.append("        ori     $%s, $zero, %d" % (reg, v))
        n_imm += 1
        for rec, name in keys:
            out += store_line(rec, name, reg)
            n_store += 1
    for rec, name in seam:
        out += store_line(rec, name, SEAM_REG)
        n_store += 1
    for rec, name in zeros:
        out += store_line(rec, name, "zero")
        n_store += 1
    loads = {f[0]: (f[1], f[3]) for f in FIELDS}
    for dst, (srec, sname) in COPIES:
        sym, op = loads[sname]
        src = "scene_records+%d*28+%s" % (srec, sym)
        out.append("        lui     $s2, %%hi(%s)" % src)
        out.append("        %-7s $s2, %%lo(%s)($s2)   # record %d %s" % (op, src, srec, field_text(sname)))
        out += store_line(dst[0], dst[1], "s2")
        n_store += 1
    assert n_imm == 67 and n_neg == 10 and n_store == 236, (n_imm, n_neg, n_store)
    assert len(out) == 561, len(out)
    return out


HEAD = "\n".join(listgen.banner(__file__, "its way-point table")) + """
# func_80128D00: scene 4 set-up (2876 bytes).  The common steps size the
# tables for 42 way points, six start slots and one node; the own part from
# 0x80128F48 is one straight run that stores the way points' positions, links
# and link counts (each store through its own lui of at, eleven values copied
# back from fields stored earlier through s2), then restores s0-s7, fp and
# returns.  Leaves the last constants of the run in at, v0-v1, a0-a3, t0-t9.
        .include "check.inc"
        .include "scene_common.inc"
        .set    REC_POS_X, 0x00
        .set    REC_POS_Y, 0x04
        .text
__sect_base:
        FUNC    func_80128D00, 0x80128D00, 2876
        AT      0x80128D00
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
        SCENE_COMMON %s
""" % COMMON

TAIL = """\
        AT      0x8012980C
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
        ENDF    func_80128D00
"""


def text():
    return HEAD + "\n".join(generate()) + "\n" + TAIL


if __name__ == "__main__":
    sys.exit(listgen.main(__file__, {"func_80128D00.s": text}))
