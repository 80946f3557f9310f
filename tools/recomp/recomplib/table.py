"""The unit table: what the translator is told about one unit, normalised.

A unit table is TOML (schema in tools/recomp/README.md).  Kernel and BIOS
ranges are written with the last word included, game ranges as a start and
a length; both become [start, end) here.  Every value is checked, and a bad
table raises TableError with the key that is wrong.
"""
import os
import tomllib


class TableError(Exception):
    pass


# The variant rules.  Each unit names its variant; single keys of a unit's
# [unit] section may override a rule where the unit's own layout says so.
VARIANTS = {
    "bios_rom": dict(
        traps=True, fetch="every", precise=False, current="entry", depth=True,
        relink=True, keys="kseg1", run_on="exit", resume_after=["call"],
        jalr_ra=False, block_length="delay_slot", name="physical", table="bios",
        fold_self_compare=False, inline_step="loops"),
    "bios_shell": dict(
        traps=True, fetch="cached", precise=False, current="entry", depth=True,
        relink=True, keys="shell", run_on="exit", resume_after=["call", "branch"],
        jalr_ra=False, block_length="delay_slot", name="shell", table="bios",
        fold_self_compare=False, inline_step="loops"),
    "kernel": dict(
        traps=True, fetch="cached", precise=False, current="entry", depth=True,
        relink=True, keys="kernel", run_on="exit", resume_after=["call", "branch", "window"],
        jalr_ra=True, block_length="delay_slot", name="physical", table="bios",
        fold_self_compare=False, inline_step="loops"),
    "game": dict(
        traps=False, fetch="cached", precise=True, current="start", depth=True,
        relink=False, keys="self", run_on="call", resume_after=["call", "branch"],
        jalr_ra=False, block_length="delay_slot", name="self", table="game",
        fold_self_compare=False, inline_step="loops"),
    "data_area": dict(
        traps=False, fetch="cached", precise=True, current="start", depth=True,
        relink=False, keys="self", run_on="exit", resume_after=["call", "branch", "jump", "reserved"],
        jalr_ra=False, block_length="data_area", name="self", table="game",
        fold_self_compare=True, inline_step="loops"),
}
RULE_KEYS = set(VARIANTS["game"])
RESUME_KINDS = {"call", "branch", "jump", "window", "reserved"}

KERNEL_KEY_OFFSET = 0xBFC1DFD4
SHELL_RAM = 0x80030000
SHELL_ROM = 0xBFC0A500


def _int(v, what):
    if isinstance(v, bool) or not isinstance(v, int):
        raise TableError("%s: expected an integer, got %r" % (what, v))
    if not 0 <= v <= 0xFFFFFFFF:
        raise TableError("%s: 0x%X is not a 32-bit value" % (what, v))
    return v


def _ints(v, what):
    if not isinstance(v, list):
        raise TableError("%s: expected a list" % what)
    return [_int(x, "%s[%d]" % (what, k)) for k, x in enumerate(v)]


def _range(d, what):
    """[start, end) from {start, length} / {start, last_word} / {start, last_byte}."""
    start = _int(d.get("start"), what + ".start")
    given = [k for k in ("length", "last_word", "last_byte") if k in d]
    if len(given) > 1:
        raise TableError("%s: give one of length, last_word, last_byte" % what)
    if not given:
        return start, None
    k = given[0]
    v = _int(d[k], "%s.%s" % (what, k))
    end = start + v if k == "length" else (v + 4 if k == "last_word" else v + 1)
    if end <= start or (end - start) % 4 or start % 4:
        raise TableError("%s: range 0x%08X..0x%08X is not whole words" % (what, start, end))
    return start, end


class Function:
    def __init__(self, d, k):
        what = "function[%d]" % k
        self.start, self.end = _range(d, what)
        self.body = d.get("body")
        self.instructions = d.get("instructions")
        self.entries = _ints(d["entries"], what + ".entries") if "entries" in d else None
        self.entry_count = d.get("entry_count")
        self.keys = d.get("keys")
        self.blocks = {}
        for pc, n in (d.get("blocks") or {}).items():
            self.blocks[_int(int(pc, 0), what + ".blocks key")] = _int(n, what + ".blocks value")
        self.calls = _ints(d["calls"], what + ".calls") if "calls" in d else None
        self.run_on = d.get("run_on")
        self.changes = d.get("changes")
        self.data = [_range({"start": r[0], "last_word": r[1]}, what + ".data") for r in d.get("data", [])]
        self.extra_entries = _ints(d.get("extra_entries", []), what + ".extra_entries")
        # position of the function's own descriptor in the game's descriptor table
        self.descriptor_index = _int(d["descriptor_index"], what + ".descriptor_index") \
            if "descriptor_index" in d else None
        self.descriptor = None
        if "descriptor" in d:
            ds = _ints(d["descriptor"], what + ".descriptor")
            if len(ds) != 2:
                raise TableError("%s.descriptor: [start, length]" % what)
            self.descriptor = tuple(ds)
        known = {"start", "length", "last_word", "last_byte", "body", "instructions", "entries",
                 "entry_count", "keys", "blocks", "calls", "run_on", "changes", "data",
                 "extra_entries", "descriptor", "descriptor_index", "name"}
        extra = set(d) - known
        if extra:
            raise TableError("%s: unknown keys %s" % (what, ", ".join(sorted(extra))))


class UnitTable:
    def __init__(self, path):
        self.path = path
        try:
            with open(path, "rb") as f:
                doc = tomllib.load(f)
        except (OSError, tomllib.TOMLDecodeError) as e:
            raise TableError("%s: %s" % (path, e))
        base = os.path.dirname(os.path.abspath(path))
        unit = doc.get("unit")
        if not isinstance(unit, dict):
            raise TableError("%s: no [unit] section" % path)
        self.name = unit.get("name")
        if not isinstance(self.name, str) or not self.name.isidentifier():
            raise TableError("unit.name: expected a C identifier")
        self.variant = unit.get("variant")
        if self.variant not in VARIANTS:
            raise TableError("unit.variant: one of %s" % ", ".join(sorted(VARIANTS)))
        self.rules = dict(VARIANTS[self.variant])
        for k, v in unit.get("rules", {}).items():
            if k not in RULE_KEYS:
                raise TableError("unit.rules: unknown rule %s" % k)
            self.rules[k] = v
        if self.rules["inline_step"] not in ("loops", "all", "none"):
            raise TableError("unit.rules.inline_step: loops, all or none")
        bad = set(self.rules["resume_after"]) - RESUME_KINDS
        if bad:
            raise TableError("unit.rules.resume_after: unknown kinds %s" % ", ".join(sorted(bad)))
        self.rows = unit.get("rows")
        # the unit's entry pcs as its rules list them (starts and inner entries)
        self.row_list = sorted(_ints(unit["row_list"], "unit.row_list")) if "row_list" in unit else None
        if self.row_list is not None and len(set(self.row_list)) != len(self.row_list):
            dup = next(a for a, b in zip(self.row_list, self.row_list[1:]) if a == b)
            raise TableError("unit.row_list: 0x%08X listed twice" % dup)
        self.listings = []      # (listing, base) assembled by the translator
        self.objects = []       # linked guest programs read as they are
        for k, l in enumerate(doc.get("listing", [])):
            if "elf" in l:
                self.objects.append(os.path.join(base, l["elf"]))
            else:
                self.listings.append((os.path.join(base, l["file"]), _int(l["base"], "listing[%d].base" % k)))
        if not self.listings and not self.objects:
            raise TableError("%s: no [[listing]]" % path)
        self.functions_from_symbols = bool(unit.get("functions_from_symbols", False))
        self.functions = [Function(d, k) for k, d in enumerate(doc.get("function", []))]
        if not self.functions and not self.functions_from_symbols:
            raise TableError("%s: no [[function]]" % path)
        self.sort_functions()
        self.jump_tables = []
        for k, j in enumerate(doc.get("jump_table", [])):
            what = "jump_table[%d]" % k
            self.jump_tables.append(dict(
                site=_int(j.get("site"), what + ".site"),
                table=_int(j["table"], what + ".table") if "table" in j else None,
                targets=_ints(j.get("targets"), what + ".targets")))
        self.windows = [_range({"start": w[0], "last_word": w[1]}, "window") for w in doc.get("guarded_window", {}).get("ranges", [])]
        self.unresolved = sorted(set(_ints(unit.get("unresolved", []), "unit.unresolved")))
        self.throw_to_host = set(_ints(unit.get("throw_to_host", []), "unit.throw_to_host"))
        da = doc.get("data_area", {})
        self.area_end = _int(da["end"], "data_area.end") if "end" in da else None
        self.reserved = set(_ints(da.get("reserved", []), "data_area.reserved"))
        self.silent_exits = set(_ints(da.get("silent_exits", []), "data_area.silent_exits"))
        self.extra_labels = set(_ints(da.get("extra_labels", []), "data_area.extra_labels"))
        self.descriptor_base = unit.get("descriptor_base")
        if self.descriptor_base is not None:
            _int(self.descriptor_base, "unit.descriptor_base")
            if any(f.descriptor_index is not None for f in self.functions):
                raise TableError("unit.descriptor_base: give it or every function's descriptor_index, not both")

    def sort_functions(self):
        self.functions.sort(key=lambda f: f.start)
        for a, b in zip(self.functions, self.functions[1:]):
            if a.start == b.start:
                raise TableError("function 0x%08X listed twice" % a.start)

    def add_symbol_functions(self, found):
        """Function starts from a compiled program's symbols: (start, size or 0).
        One start may come twice (a function symbol that is also the ELF
        entry, which has no size): a size wins over none; two sizes must agree."""
        have = {f.start for f in self.functions}
        sizes = {}
        for start, size in found:
            old = sizes.get(start, 0)
            if old and size and old != size:
                raise TableError("function 0x%08X given sizes %d and %d by the program's symbols" % (
                    start, old, size))
            sizes[start] = old or size
        for k, start in enumerate(sorted(sizes)):
            if start in have:
                continue
            d = {"start": start}
            if sizes[start]:
                d["length"] = sizes[start]
            self.functions.append(Function(d, len(self.functions) + k))
        self.sort_functions()

    def descriptor_positions(self):
        """Function start -> its descriptor's position, where the table gives one:
        per function, or counted from descriptor_base in address order."""
        if self.descriptor_base is not None:
            return {f.start: self.descriptor_base + k for k, f in enumerate(self.functions)}
        return {f.start: f.descriptor_index for f in self.functions if f.descriptor_index is not None}

    # --- names and keys ------------------------------------------------
    def func_address(self, pc):
        """The address a body records as the current function (and is named by)."""
        kind = self.rules["name"]
        if kind == "physical":
            return pc & 0x1FFFFFFF
        if kind == "shell":
            return (pc - SHELL_RAM + SHELL_ROM) & 0x1FFFFFFF
        return pc

    def resume_key(self, pc):
        kind = self.rules["keys"]
        if kind == "kseg1":
            return (pc & 0x1FFFFFFF) | 0xA0000000
        if kind == "kernel":
            return (pc + KERNEL_KEY_OFFSET) & 0xFFFFFFFF
        if kind == "shell":
            return (pc - SHELL_RAM + SHELL_ROM) & 0xFFFFFFFF
        return pc

    def row_key(self, pc):
        """Key of a BIOS dispatch row (physical; the kernel by its RAM address)."""
        if self.rules["keys"] == "kernel":
            return pc & 0x1FFFFFFF
        return self.resume_key(pc) & 0x1FFFFFFF
