"""Builds the entry tables from the row lists of every translated unit.

BIOS units give the BIOS dispatch table (rows sorted by key, no
duplicates).  Game and data-area units give the game tables: entry rows
sorted by pc, the function descriptors at their global positions (gaps for
units not built yet are placeholders {0, 0}), and the word index over the
game's code range.  Where two bodies translate one pc, a function start
keeps its own row and an inner entry names the body with the latest start.
"""


class TablesError(Exception):
    pass


def h(v):
    return "0x%08Xu" % v


def build(row_files, game_base=None, game_words=None, descriptor_total=None):
    bios, game = [], []
    for rf in row_files:
        (bios if rf["variant"].startswith("bios") or rf["variant"] == "kernel" else game).append(rf)
    return _bios(bios), _game(game, game_base, game_words, descriptor_total)


def kernel_check(row_files):
    """The kernel map (per kernel key: the [start, end) of the code its host
    function was translated from) and the guarded ranges, which the kernel
    check skips because the translation guards them itself."""
    funcs, ranges = {}, set()
    for rf in row_files:
        if rf["variant"] != "kernel":
            continue
        for r in rf["rows"]:
            funcs[r["key"]] = (r["desc_start"], r["desc_start"] + r["desc_length"])
        ranges |= {tuple(w) for w in rf.get("guard_ranges", [])}
    ranges = sorted(ranges)
    for a, b in zip(ranges, ranges[1:]):
        if a[1] > b[0]:
            raise TablesError("guarded ranges 0x%08X and 0x%08X overlap" % (a[0], b[0]))
    return sorted((k, s, e) for k, (s, e) in funcs.items()), ranges


def _bios(units):
    rows = {}
    for u in units:
        for r in u["rows"]:
            k = r["key"]
            if k in rows and rows[k] != r["fn"]:
                raise TablesError("0x%08X: BIOS key given by %s and %s" % (k, rows[k], r["fn"]))
            rows[k] = r["fn"]
    return sorted(rows.items())


def _game(units, game_base, game_words, descriptor_total):
    descriptors = {}       # index -> (start, length)
    claimed = {}           # index -> (pc, unit) of the start row that claims it
    desc_of = {}           # (body, function start) -> descriptor index
    starts = {}            # pc -> (fn, desc)
    inner = {}             # pc -> (body start, fn, body, owner start)
    next_free = 0
    # Units without stated positions (test programs) count on from the last
    # position taken, in address order.
    for u in sorted(units, key=lambda u: min((r["pc"] for r in u["rows"]), default=0)):
        k = next_free
        for r in sorted((r for r in u["rows"] if r["resume"] == 0), key=lambda r: r["pc"]):
            d = r.get("desc_index")
            if d is None:
                d, k = k, k + 1
            if d in claimed:
                raise TablesError("0x%08X: descriptor position %d is also claimed by 0x%08X (%s)" % (
                    r["pc"], d, claimed[d][0], claimed[d][1]))
            claimed[d] = (r["pc"], u.get("unit", "?"))
            descriptors[d] = (r["desc_start"], r["desc_length"])
            desc_of[(r["body"], r["start"])] = d
            if r["pc"] in starts:
                raise TablesError("0x%08X: two function starts" % r["pc"])
            starts[r["pc"]] = (r["fn"], d)
            next_free = max(next_free, d + 1)
    order = sorted((pc, d) for pc, (_fn, d) in starts.items())
    for (p0, d0), (p1, d1) in zip(order, order[1:]):
        if d1 <= d0:
            raise TablesError("0x%08X: descriptor position %d does not follow %d of 0x%08X "
                              "(positions go in address order)" % (p1, d1, d0, p0))
    for u in units:
        for r in u["rows"]:
            if r["resume"] == 0:
                continue
            cand = (r["desc_start"], r["fn"], r["body"], r["start"])
            old = inner.get(r["pc"])
            if old is None or cand[0] > old[0]:
                inner[r["pc"]] = cand
    rows = []
    for pc, (fn, d) in starts.items():
        rows.append((pc, 0, d, fn))
    for pc, (_bs, fn, body, owner) in inner.items():
        if pc in starts:
            continue
        d = desc_of.get((body, owner))
        if d is None:
            raise TablesError("0x%08X: no descriptor for its function 0x%08X" % (pc, owner))
        rows.append((pc, pc, d, fn))
    rows.sort()
    total = descriptor_total if descriptor_total is not None else next_free
    if descriptors and max(descriptors) >= total:
        raise TablesError("descriptor position %d beyond the table of %d" % (max(descriptors), total))
    desc = [descriptors.get(k, (0, 0)) for k in range(total)]
    index = None
    if game_base is not None:
        index = [0] * game_words
        for n, (pc, _res, _d, _fn) in enumerate(rows):
            w = ((pc & 0x1FFFFFFF) - game_base) // 4
            if pc & 3 or not 0 <= w < game_words:
                raise TablesError("0x%08X: outside the word index" % pc)
            index[w] = n + 1
    return rows, desc, index


def emit(bios_rows, game, header, banner, kernel=None):
    rows, desc, index = game
    kmap, kranges = kernel if kernel is not None else ([], [])
    out = [banner, '#include "%s"' % header]
    if kmap:
        out.append('#include "overlay/bios_backend.h"')
    out.append("")
    fns_b = sorted({fn for _k, fn in bios_rows})
    fns_g = sorted({r[3] for r in rows})
    for fn in fns_b:
        out.append("void %s(GuestCpuContext* ctx);" % fn)
    for fn in fns_g:
        out.append("void %s(GuestCpuContext* ctx, uint32_t);" % fn)
    out.append("")
    out.append("extern const BiosDispatchEntry psx_bios_dispatch_table[] = {")
    for k, fn in bios_rows:
        out.append("  {%s, 0, %s}," % (h(k), fn))
    if not bios_rows:
        out.append("  {0, 0, nullptr},")
    out.append("};")
    out.append("extern const uint32_t psx_bios_dispatch_count = %d;" % len(bios_rows))
    out.append("")
    if kmap:
        out.extend(_kernel_check(kmap, kranges))

    out.append("extern const GameEntryRecord psx_game_entry_rows[] = {")
    for pc, res, d, fn in rows:
        out.append("  {%s, %s, %d, 1, %s}," % (h(pc), h(res), d, fn))
    if not rows:
        out.append("  {0, 0, 0, 0, nullptr},")
    out.append("};")
    out.append("extern const uint32_t psx_game_entry_row_count = %d;" % len(rows))
    out.append("")
    out.append("extern const GameFuncDescriptor psx_game_func_descriptors[] = {")
    for s, n in desc:
        out.append("  {%s, %d}," % (h(s), n))
    if not desc:
        out.append("  {0, 0},")
    out.append("};")
    out.append("extern const uint32_t psx_game_func_descriptor_count = %d;" % len(desc))
    if index is not None:
        out.append("")
        out.append("extern const uint16_t psx_game_word_index[%d] = {" % len(index))
        for k in range(0, len(index), 16):
            out.append("  " + ", ".join(str(v) for v in index[k:k + 16]) + ",")
        out.append("};")
    install = ""
    if index is not None:
        out.append("")
        out.append("extern const GameTables psx_game_static_tables = {")
        out.append("    psx_game_word_index, psx_game_entry_rows, psx_game_entry_row_count,")
        out.append("    psx_game_func_descriptors, psx_game_func_descriptor_count};")
        install = " psx_game_tables_install(&psx_game_static_tables);"
    out.append("")
    out.append("namespace {")
    out.append("// The tables are in place before any start-up code runs.")
    out.append("struct TablesPresent {")
    out.append("  TablesPresent() { psx_static_tables_present = 1;%s }" % install)
    out.append("} tables_present;")
    out.append("}  // namespace")
    return "\n".join(out) + "\n"


def _kernel_check(kmap, kranges):
    out = ["// The kernel check's map and the ranges it skips (guarded by the code itself).",
           "extern const BiosKernelFunc psx_bios_kernel_map[] = {"]
    for k, s, e in kmap:
        out.append("  {%s, %s, %s}," % (h(k), h(s), h(e)))
    out.append("};")
    out.append("extern const uint32_t psx_bios_kernel_map_count = %d;" % len(kmap))
    out.append("extern const BiosKernelRange psx_bios_kernel_ranges[] = {")
    for s, e in kranges:
        out.append("  {%s, %s}," % (h(s), h(e)))
    if not kranges:
        out.append("  {0, 0},")
    out.append("};")
    out.append("extern const uint32_t psx_bios_kernel_ranges_count = %d;" % len(kranges))
    out.append("")
    return out


def lockstep_list(row_files, banner):
    """The game rows as initialisers for the generic lockstep test: unit name,
    entry pc, the pc of the function it belongs to, and its body's code range."""
    out = [banner]
    for rf in sorted(row_files, key=lambda u: u["unit"]):
        if rf["variant"] not in ("game", "data_area"):
            continue
        for r in sorted(rf["rows"], key=lambda r: r["pc"]):
            out.append('{"%s", %s, %s, %s, %s},' % (rf["unit"], h(r["pc"]), h(r["start"]),
                                                    h(r["body_start"]), h(r["body_end"])))
    return "\n".join(out) + "\n"
