#!/usr/bin/env python3
"""Guest listings to translated C++ units.

  recomp.py translate --table unit.toml --out-dir DIR [--inline-step none] [options]
      assembles the unit's listings, derives and checks the translation,
      writes <name>.cpp (or <name>_0.cpp ... with --files N), a row list
      (<name>.rows.json) and, with --depfile, the inputs it read.
  recomp.py tables --rows a.rows.json ... --out tables.cpp [--game-base B --game-words N]
      builds the BIOS dispatch table and the game entry tables (rows,
      descriptors with placeholders, word index) from the units' row lists.
  recomp.py lockstep --rows a.rows.json ... --out list.inc
      lists every game entry row (unit, pc, function, body range) for the
      generic lockstep test.
  recomp.py image --listing FILE@BASE ... --out F
      assembles listings that are never translated (test stand-ins) into
      one guest image (u32 base, u32 size, the bytes).
  recomp.py skeleton --table unit.toml
      prints every function's blocks with their word budgets, from the
      table alone, for whoever writes the listing.
Exit status 1 with one line per problem (each naming its guest address)
when the listing and the table disagree.
"""
import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from recomplib import derive, elf, emit, table, tables  # noqa: E402

LISTING_DIR = os.path.join(HERE, "listing")


def assemble(listing, base, work, tools):
    """Assembles and links one listing at its guest address; returns (elf path, deps)."""
    stem = os.path.join(work, os.path.basename(listing).rsplit(".", 1)[0])
    obj, out, md = stem + ".o", stem + ".elf", stem + ".md"
    inc = ["-I", os.path.dirname(os.path.abspath(listing)), "-I", LISTING_DIR]
    # -no-pad-sections: listings of one unit follow each other word for word
    run([tools["as"], "-march=r3000", "-EL", "-no-pad-sections", "--MD", md] + inc +
        ["--defsym", "__sect_addr=0x%X" % base, "-o", obj, listing])
    # plain -Ttext would let the assembler's 16-byte section alignment shift the code
    run([tools["objcopy"], "--set-section-alignment", ".text=4", obj])
    run([tools["ld"], "-EL", "--defsym", "__sect_addr=0x%X" % base, "-T",
         os.path.join(LISTING_DIR, "link.ld"), "-e", "0x%X" % base, "-o", out, obj])
    deps = []
    try:
        with open(md) as f:
            text = f.read().replace("\\\n", " ")
        deps = [d for d in text.split(":", 1)[1].split() if d]
    except (OSError, IndexError):
        deps = [listing]
    return out, deps


def run(cmd):
    p = subprocess.run(cmd, capture_output=True, text=True)
    if p.returncode != 0:
        sys.stderr.write(p.stdout + p.stderr)
        raise SystemExit("recomp: %s failed" % os.path.basename(cmd[0]))


def load_unit(table_path, work, tools):
    t = table.UnitTable(table_path)
    words, symbols, deps = {}, {}, [table_path]
    for listing, base in t.listings:
        path, d = assemble(listing, base, work, tools)
        deps += d
        img = elf.read_elf(path)
        if img.text_addr != base:
            raise derive.TranslateError("%s: linked at 0x%08X, not at its base 0x%08X" % (listing, img.text_addr, base))
        for pc, w in img.words():
            if pc in words:
                raise derive.TranslateError("0x%08X: assembled by two listings" % pc)
            words[pc] = w
        for name, (value, size, _shndx) in img.symbols.items():
            if name.startswith(("func_", "__at_", "__flen_")):
                symbols[name] = (value & 0xFFFFFFFF, size)
    found = []
    for path in t.objects:
        deps.append(path)
        img = elf.read_elf(path)
        for pc, w in img.words():
            if pc in words:
                raise derive.TranslateError("0x%08X: given by two listings" % pc)
            words[pc] = w
        found += [(v, n) for _name, v, n in img.functions]
        found.append((img.entry, 0))
    if t.functions_from_symbols:
        t.add_symbol_functions([(v, n) for v, n in found if v in words])
    unit = derive.Unit(t, words, symbols)
    unit.image_words = words
    return unit, deps


def write_image(path, words):
    """The unit's assembled guest bytes as one piece for tests: u32 base,
    u32 byte count (little-endian), then the bytes (gaps between listings 0)."""
    lo, hi = min(words), max(words) + 4
    body = bytearray(hi - lo)
    for pc, w in words.items():
        struct.pack_into("<I", body, pc - lo, w)
    data = struct.pack("<II", lo, len(body)) + bytes(body)
    old = None
    if os.path.exists(path):
        with open(path, "rb") as f:
            old = f.read()
    if old != data:
        with open(path, "wb") as f:
            f.write(data)


def cmd_translate(a):
    tools = {"as": a.as_, "ld": a.ld, "objcopy": a.objcopy}
    with tempfile.TemporaryDirectory() as tmp:
        work = a.work_dir or tmp
        os.makedirs(work, exist_ok=True)
        try:
            unit, deps = load_unit(a.table, work, tools)
            if a.inline_step:
                # the build's choice (the sanitizer build compiles the step out of line)
                unit.rules["inline_step"] = a.inline_step
            unit.check()
        except (table.TableError, derive.TranslateError, elf.ElfError) as e:
            lines = str(e).splitlines()
            more = "\n... and %d more" % (len(lines) - 40) if len(lines) > 40 else ""
            sys.stderr.write("recomp: %s:\n%s%s\n" % (a.table, "\n".join(lines[:40]), more))
            return 1
    names = [os.path.basename(l) for l, _ in unit.table.listings] + [os.path.basename(o) for o in unit.table.objects]
    texts = emit.emit_unit(unit, a.runtime_header, names, a.files)
    os.makedirs(a.out_dir, exist_ok=True)
    outs = []
    for k, text in enumerate(texts):
        fn = "%s.cpp" % unit.table.name if a.files <= 1 else "%s_%d.cpp" % (unit.table.name, k)
        outs.append(os.path.join(a.out_dir, fn))
        write_if_changed(outs[-1], text)
    rows = emit.rows(unit)
    if a.image:
        write_image(a.image, unit.image_words)
    write_if_changed(os.path.join(a.out_dir, unit.table.name + ".rows.json"),
                     json.dumps(dict(unit=unit.table.name, variant=unit.table.variant, rows=rows,
                                     guard_ranges=[list(w) for w in unit.table.windows]),
                                indent=1, sort_keys=True) + "\n")
    if a.depfile:
        srcs = sorted(set(os.path.abspath(d) for d in deps) | set(translator_sources()))
        with open(a.depfile, "w") as f:
            f.write("%s: %s\n" % (outs[0], " \\\n  ".join(srcs)))
    return 0


def cmd_image(a):
    """Assembles listings that are never translated (test stand-ins for code
    of units not built) into one guest image."""
    tools = {"as": a.as_, "ld": a.ld, "objcopy": a.objcopy}
    words = {}
    with tempfile.TemporaryDirectory() as work:
        try:
            for spec in a.listing:
                path, _, base = spec.rpartition("@")
                out, _deps = assemble(path, int(base, 0), work, tools)
                for pc, w in elf.read_elf(out).words():
                    if pc in words:
                        raise derive.TranslateError("0x%08X: assembled by two listings" % pc)
                    words[pc] = w
        except (ValueError, derive.TranslateError, elf.ElfError) as e:
            sys.stderr.write("recomp: image: %s\n" % e)
            return 1
    if not words:
        sys.stderr.write("recomp: image: no words\n")
        return 1
    write_image(a.out, words)
    return 0


def translator_sources():
    out = [os.path.abspath(__file__)]
    lib = os.path.join(HERE, "recomplib")
    out += [os.path.join(lib, f) for f in sorted(os.listdir(lib)) if f.endswith(".py")]
    out += [os.path.join(LISTING_DIR, f) for f in sorted(os.listdir(LISTING_DIR))]
    return out


def write_if_changed(path, text):
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w") as f:
        f.write(text)


def cmd_skeleton(a):
    try:
        t = table.UnitTable(a.table)
    except table.TableError as e:
        sys.stderr.write("recomp: %s\n" % e)
        return 1
    print(skeleton_text(t), end="")
    return 0


def skeleton_text(t):
    out = []
    for f in t.functions:
        name = "func_%08X" % t.func_address(f.start)
        if f.end is None:
            out.append("%s at 0x%08X: no length in the table\n" % (name, f.start))
            continue
        words = (f.end - f.start) // 4
        out.append("%s  0x%08X..0x%08X  %d words\n" % (name, f.start, f.end - 4, words))
        if f.entries is None:
            n = "%d entries (count only)" % f.entry_count if f.entry_count else "entries not listed"
            out.append("  %s: the whole function is one budget of %d words\n" % (n, words))
            continue
        marks = sorted(set([f.start] + [e for e in f.entries if f.start <= e < f.end]))
        for k, m in enumerate(marks):
            nxt = marks[k + 1] if k + 1 < len(marks) else f.end
            label = "start" if m == f.start else "entry"
            out.append("  0x%08X %-5s %4d words%s\n" % (
                m, label, (nxt - m) // 4,
                "  (table: block %d)" % f.blocks[m] if m in f.blocks else ""))
    return "".join(out)


def cmd_tables(a):
    try:
        rfs = []
        for path in a.rows:
            with open(path) as f:
                rfs.append(json.load(f))
        bios_rows, game = tables.build(rfs, a.game_base, a.game_words, a.descriptors)
        kernel = tables.kernel_check(rfs)
    except (OSError, ValueError, KeyError, tables.TablesError) as e:
        sys.stderr.write("recomp: tables: %s\n" % e)
        return 1
    names = ", ".join(os.path.basename(p) for p in a.rows)
    text = tables.emit(bios_rows, game, a.header,
                       "// Generated by tools/recomp/recomp.py from %s; do not edit." % names, kernel)
    write_if_changed(a.out, text)
    return 0


def cmd_lockstep(a):
    try:
        rfs = []
        for path in a.rows:
            with open(path) as f:
                rfs.append(json.load(f))
        text = tables.lockstep_list(rfs, "// Generated by tools/recomp/recomp.py from %s; do not edit." %
                                    ", ".join(os.path.basename(p) for p in a.rows))
    except (OSError, ValueError, KeyError) as e:
        sys.stderr.write("recomp: lockstep: %s\n" % e)
        return 1
    write_if_changed(a.out, text)
    return 0


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)
    tr = sub.add_parser("translate")
    tr.add_argument("--table", required=True)
    tr.add_argument("--out-dir", required=True)
    tr.add_argument("--runtime-header", default="codegen_abi/translated_unit.h")
    tr.add_argument("--files", type=int, default=1)
    tr.add_argument("--depfile")
    tr.add_argument("--work-dir")
    tr.add_argument("--image", help="also write the assembled guest bytes (base, size, bytes)")
    tr.add_argument("--inline-step", choices=["loops", "all", "none"],
                    help="override the unit's inline_step rule (the step is cheaper to compile out of line)")
    tr.add_argument("--as", dest="as_", default="mipsel-linux-gnu-as")
    tr.add_argument("--ld", default="mipsel-linux-gnu-ld")
    tr.add_argument("--objcopy", default="mipsel-linux-gnu-objcopy")
    tb = sub.add_parser("tables")
    tb.add_argument("--rows", nargs="+", required=True)
    tb.add_argument("--out", required=True)
    tb.add_argument("--header", default="codegen_abi/translated_unit.h")
    tb.add_argument("--game-base", type=lambda v: int(v, 0))
    tb.add_argument("--game-words", type=int)
    tb.add_argument("--descriptors", type=int)
    ls = sub.add_parser("lockstep")
    ls.add_argument("--rows", nargs="+", required=True)
    ls.add_argument("--out", required=True)
    im = sub.add_parser("image")
    im.add_argument("--listing", nargs="+", required=True, help="FILE@BASE")
    im.add_argument("--out", required=True)
    im.add_argument("--as", dest="as_", default="mipsel-linux-gnu-as")
    im.add_argument("--ld", default="mipsel-linux-gnu-ld")
    im.add_argument("--objcopy", default="mipsel-linux-gnu-objcopy")
    sk = sub.add_parser("skeleton")
    sk.add_argument("--table", required=True)
    a = p.parse_args(argv)
    if a.cmd == "translate":
        return cmd_translate(a)
    if a.cmd == "tables":
        return cmd_tables(a)
    if a.cmd == "image":
        return cmd_image(a)
    if a.cmd == "lockstep":
        return cmd_lockstep(a)
    return cmd_skeleton(a)


if __name__ == "__main__":
    sys.exit(main())
