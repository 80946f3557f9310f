"""Derives the translation of a unit: bodies, blocks, entries, masks.

From the assembled words and the unit table it works out, per body, which
pcs are block leaders (fetch points), which are entries (resume keys with
rows), the word count of every block for the precise-slice check, the run-on
sites, and it compares all of that with what the unit table records.  Any
difference is a TranslateError that names the guest address.
"""
from . import mips


class TranslateError(Exception):
    pass


def _hex(v):
    return "0x%08X" % v


class Block:
    __slots__ = ("start", "pcs", "end_kind", "transfer", "count", "entry", "window")

    def __init__(self, start):
        self.start = start
        self.pcs = []          # instructions run in order (delay slot included)
        self.end_kind = None   # "transfer", "fall", "run_on", "reserved", "silent"
        self.transfer = None   # the Insn that ends the block
        self.count = 0         # word count handed to the precise-slice check
        self.entry = False
        self.window = None


class Body:
    """One host function: a function of the unit, or several sharing a body."""

    def __init__(self, name, functions, start, end):
        self.name = name
        self.functions = functions        # table Functions, by start
        self.multi = len(functions) > 1 or functions[0].body is not None
        self.start = start
        self.end = end
        self.insns = {}                   # pc -> Insn for every translated word
        self.entries = set()              # resume entries (never a function start)
        self.leaders = set()
        self.blocks = []
        self.run_on = None                # next function start when the body runs on
        self.jump_tables = {}             # site pc -> targets
        self.windows = []

    @property
    def starts(self):
        return [f.start for f in self.functions]

    def contains(self, pc):
        return self.start <= pc < self.end


class Unit:
    def __init__(self, table, words, symbols=None):
        self.table = table
        self.rules = table.rules
        self.words = words                # pc -> word, every assembled word
        self.symbols = symbols or {}
        self.errors = []
        self.bodies = []
        self._derive()

    # --- helpers --------------------------------------------------------
    def fail(self, pc, msg):
        self.errors.append("%s: %s" % (_hex(pc), msg))

    def insn_at(self, pc):
        if pc not in self.words:
            return None
        return mips.decode(pc, self.words[pc])

    def is_data_area(self):
        return self.table.variant == "data_area"

    # --- derivation -----------------------------------------------------
    def _derive(self):
        t = self.table
        funcs = t.functions
        # function ends: given, or the next function start, or the end of the listing
        last_word = max(self.words) + 4 if self.words else 0
        for k, f in enumerate(funcs):
            if f.end is None:
                if self.is_data_area() and t.area_end is not None:
                    f.end = t.area_end
                else:
                    nxt = funcs[k + 1].start if k + 1 < len(funcs) else last_word
                    run = f.start
                    while run < nxt and run in self.words:
                        run += 4
                    f.end = run
            for pc in range(f.start, f.end, 4):
                if pc not in self.words:
                    self.fail(pc, "inside function %s but not in any listing" % _hex(f.start))
                    break
        # bodies: single functions, or several functions naming one shared body
        shared = {}
        for f in funcs:
            if f.body:
                shared.setdefault(f.body, []).append(f)
        done = set()
        for f in funcs:
            if f.body:
                if f.body in done:
                    continue
                done.add(f.body)
                group = shared[f.body]
                body = Body(f.body, group, min(g.start for g in group), max(g.end for g in group))
            else:
                body = Body("func_%08X" % t.func_address(f.start), [f], f.start, f.end)
            self.bodies.append(body)
        for jt in t.jump_tables:
            b = self.body_of(jt["site"])
            if b is None:
                self.fail(jt["site"], "jump table site lies in no function")
                continue
            b.jump_tables[jt["site"]] = jt["targets"]
        for w in t.windows:
            b = self.body_of(w[0])
            if b is None:
                self.fail(w[0], "guarded window lies in no function")
                continue
            b.windows.append(w)
        for b in self.bodies:
            self._decode(b)
        for b in self.bodies:
            self._entries(b)
        for b in self.bodies:
            self._blocks(b)

    def body_of(self, pc):
        for b in self.bodies:
            if b.contains(pc):
                return b
        return None

    def in_data(self, b, pc):
        return any(lo <= pc < hi for f in b.functions for lo, hi in f.data)

    def _decode(self, b):
        for pc in range(b.start, b.end, 4):
            if pc not in self.words or self.in_data(b, pc):
                continue
            i = mips.decode(pc, self.words[pc])
            if (i.cls == mips.INVALID or i.odd_regimm) and not self.is_data_area():
                self.fail(pc, "word 0x%08X is no R3000A instruction" % i.word)
            if pc in self.table.reserved and not self.is_data_area():
                self.fail(pc, "reserved-instruction raise outside a data area")
            b.insns[pc] = i
        for pc, i in sorted(b.insns.items()):
            if not i.is_transfer:
                continue
            if pc in self.table.reserved:
                continue
            slot = pc + 4
            if self.in_data(b, slot):
                self.fail(pc, "delay slot lies in a data range")
            s = b.insns.get(slot) or self.insn_at(slot)
            if s is None:
                self.fail(pc, "delay slot %s is not in any listing" % _hex(slot))
            elif slot in self.table.reserved:
                self.fail(pc, "reserved-instruction word in the delay slot %s" % _hex(slot))
            elif s.is_transfer and not self.is_data_area():
                self.fail(pc, "control transfer in the delay slot %s" % _hex(slot))
            if i.cls == mips.BRANCH or i.name == "j":
                if i.target & 3:
                    self.fail(pc, "branch target %s is not word-aligned" % _hex(i.target))
                if b.contains(i.target) and self.in_data(b, i.target):
                    self.fail(pc, "branch target %s lies in a data range" % _hex(i.target))

    def folded(self, i):
        """'always' / 'never' for a self-compare settled at translation time."""
        if self.rules["fold_self_compare"] and i.name in ("beq", "bne") and i.rs == i.rt:
            return "always" if i.name == "beq" else "never"
        return None

    def _entries(self, b):
        after = set(self.rules["resume_after"])
        da = self.is_data_area()
        for pc, i in sorted(b.insns.items()):
            if da and self._in_slot(b, pc) and (pc - 4) not in self.table.silent_exits:
                # a transfer standing in a delay slot only counts its word there,
                # but it makes a label of its own and ends no block
                if i.is_transfer:
                    b.entries.add(pc)
            if pc in self.table.reserved or pc in self.table.silent_exits:
                if "reserved" in after and b.contains(pc + 8):
                    b.entries.add(pc + 8)
                continue
            if not i.is_transfer:
                continue
            nxt = pc + 8
            if i.is_call:
                self._add_entry(b, nxt)
            elif da or (i.cls == mips.BRANCH and "branch" in after) or \
                    (i.cls in (mips.JUMP, mips.JR) and "jump" in after):
                self._add_entry(b, nxt)
            if i.cls == mips.BRANCH or i.name == "j":
                if self.folded(i) == "never":
                    continue
                if b.contains(i.target):
                    b.entries.add(i.target)
                else:
                    other = self.body_of(i.target)
                    if other is not None and i.target not in other.starts:
                        other.entries.add(i.target)
        for site, targets in b.jump_tables.items():
            i = b.insns.get(site)
            if i is None or i.name != "jr":
                self.fail(site, "jump table site is not a JR")
                continue
            for tgt in targets:
                if not b.contains(tgt) or tgt not in b.insns:
                    self.fail(site, "jump table target %s is not code of this body" % _hex(tgt))
                elif tgt not in b.starts:
                    b.entries.add(tgt)
        for lo, hi in b.windows:
            if "window" in after and b.contains(hi):
                b.entries.add(hi)
        for f in b.functions:
            for pc in f.extra_entries:
                b.entries.add(pc)
        if da:
            b.entries |= {pc for pc in self.table.extra_labels if b.contains(pc)}
        b.entries -= set(b.starts)

    def _add_entry(self, b, pc):
        """An entry at pc: in this body, or in the body of the unit that holds it."""
        if b.contains(pc):
            b.entries.add(pc)
            return
        other = self.body_of(pc)
        if other is not None and pc not in other.starts:
            other.entries.add(pc)

    def _in_slot(self, b, pc):
        prev = b.insns.get(pc - 4)
        return prev is not None and prev.is_transfer and (pc - 4) not in self.table.reserved \
            and (pc - 4) not in self.table.silent_exits

    def _blocks(self, b):
        da = self.is_data_area()
        leaders = set(b.starts) | b.entries
        window_words = set()
        for lo, hi in b.windows:
            window_words |= set(range(lo, hi, 4))
        leaders |= window_words
        if not da:
            for pc, i in b.insns.items():
                if i.is_transfer and b.contains(pc + 8):
                    leaders.add(pc + 8)
        leaders = {pc for pc in leaders if pc in b.insns}
        b.leaders = leaders
        order = sorted(leaders)
        for k, lead in enumerate(order):
            blk = Block(lead)
            blk.entry = lead in b.entries or lead in b.starts
            pc = lead
            while True:
                if pc != lead and pc in leaders:
                    blk.end_kind = "fall"
                    break
                if pc >= b.end:
                    blk.end_kind = "run_on"
                    break
                i = b.insns.get(pc)
                if i is None:       # data range: code stops in front of it
                    blk.end_kind = "run_on"
                    break
                blk.pcs.append(pc)
                if pc in self.table.reserved:
                    blk.end_kind = "reserved"
                    blk.count = len(blk.pcs) + 1
                    break
                if pc in self.table.silent_exits and (pc + 4) in self.table.silent_exits:
                    blk.pcs.append(pc + 4)
                    blk.end_kind = "silent"
                    break
                if i.is_transfer:
                    blk.pcs.append(pc + 4)
                    blk.transfer = i
                    blk.end_kind = "transfer"
                    break
                pc += 4
            if not blk.count:
                blk.count = len(blk.pcs)
            if lead in window_words:
                blk.window = next(w for w in b.windows if w[0] <= lead < w[1])
            b.blocks.append(blk)
        if self.rules["block_length"] == "next_entry":
            ents = sorted(set(b.starts) | b.entries)
            for blk in b.blocks:
                nxt = [e for e in ents if e > blk.start]
                blk.count = ((nxt[0] if nxt else b.end) - blk.start) // 4
        for blk in b.blocks:
            if blk.end_kind == "run_on":
                nxt = b.end
                if blk.pcs and blk.pcs[-1] + 4 == nxt:
                    b.run_on = nxt
                elif blk.pcs:
                    self.fail(blk.pcs[-1], "straight-line code runs into the data range at %s" % _hex(blk.pcs[-1] + 4))

    # --- checks against the unit table ---------------------------------
    def check(self):
        t = self.table
        syms = self.symbols
        for name, (value, size) in syms.items():
            if name.startswith("__at_"):
                try:
                    want = int(name[5:], 16)
                except ValueError:
                    continue
                if want != value:
                    self.fail(want, "AT mark is at %s" % _hex(value))
        for b in self.bodies:
            for f in b.functions:
                self._check_function(b, f)
        for b in self.bodies:
            for site, targets in b.jump_tables.items():
                jt = next(j for j in t.jump_tables if j["site"] == site)
                if jt["table"] is not None and jt["table"] in self.words:
                    got = [self.words.get(jt["table"] + 4 * k) for k in range(len(targets))]
                    if got != targets:
                        self.fail(site, "jump table at %s holds %s, the table lists %s" % (
                            _hex(jt["table"]), ", ".join(_hex(g or 0) for g in got),
                            ", ".join(_hex(g) for g in targets)))
        if t.rows is not None:
            n = self.row_count()
            if n != t.rows:
                self.fail(t.functions[0].start, "unit has %d entry rows, the table records %d" % (n, t.rows))
        if t.row_list is not None:
            got = set(self.row_pcs())
            for pc in sorted(set(t.row_list) - got):
                self.fail(pc, "the row list names this pc, the code gives no entry here")
            for pc in sorted(got - set(t.row_list)):
                self.fail(pc, "the code gives an entry here that the row list does not name")
        self._check_descriptor_positions()
        for pc in t.throw_to_host:
            b = self.body_of(pc)
            if b is None or pc not in b.insns or b.insns[pc].name != "jr":
                self.fail(pc, "throw-to-host site is not a JR")
        if self.errors:
            raise TranslateError("\n".join(sorted(set(self.errors))))

    def _check_function(self, b, f):
        name = "func_%08X" % self.table.func_address(f.start)
        sym = self.symbols.get(name)
        if sym is not None:
            if sym[0] != f.start:
                self.fail(f.start, "%s is at %s in the listing" % (name, _hex(sym[0])))
            if sym[1] and sym[1] != f.end - f.start:
                self.fail(f.start, "%s is %d bytes in the listing, the table gives %d" % (
                    name, sym[1], f.end - f.start))
        flen = self.symbols.get("__flen_" + name)
        if flen is not None and sym is not None and sym[1] != flen[0]:
            self.fail(f.start, "%s: FUNC states %d bytes, ENDF measured %d" % (name, flen[0], sym[1]))
        words = [pc for pc in range(f.start, f.end, 4) if not self.in_data(b, pc)]
        if f.instructions is not None and f.instructions != len(words):
            self.fail(f.start, "function has %d instructions, the table records %d" % (len(words), f.instructions))
        ents = sorted(pc for pc in b.entries if f.start <= pc < f.end)
        if b.multi and len(b.functions) > 1 and f is b.functions[0]:
            ents = sorted(b.entries)   # a shared body lists its resume entries once
        elif b.multi and len(b.functions) > 1:
            ents = None
        if ents is not None:
            if f.entries is not None:
                missing = sorted(set(f.entries) - set(ents))
                extra = sorted(set(ents) - set(f.entries))
                for pc in missing:
                    self.fail(pc, "the table lists this entry of %s, the code gives none" % name)
                for pc in extra:
                    self.fail(pc, "the code gives an entry of %s that the table does not list" % name)
            if f.entry_count is not None and f.entry_count != len(ents) + 1:
                self.fail(f.start, "%s has %d entries (start included), the table records %d" % (
                    name, len(ents) + 1, f.entry_count))
            if f.keys is not None and f.keys != len(ents):
                self.fail(f.start, "%s has %d resume keys, the table records %d" % (name, len(ents), f.keys))
        for pc, n in f.blocks.items():
            blk = next((x for x in b.blocks if x.start == pc), None)
            if blk is None:
                self.fail(pc, "the table gives a block length here, but no block starts here")
            elif blk.count != n:
                self.fail(pc, "block has %d words, the table records %d" % (blk.count, n))
        if f.calls is not None:
            got = [i.target for pc, i in sorted(b.insns.items())
                   if f.start <= pc < f.end and i.name == "jal" and not self._in_slot(b, pc)]
            if got != f.calls:
                self.fail(f.start, "%s calls %s, the table records %s" % (
                    name, ", ".join(map(_hex, got)) or "nothing", ", ".join(map(_hex, f.calls)) or "nothing"))
        if f.run_on is not None:
            runs = b.run_on is not None and b.functions[-1] is f
            if bool(f.run_on) != runs:
                self.fail(f.start, "%s %s into the next function, the table says it %s" % (
                    name, "runs on" if runs else "does not run on", "does" if f.run_on else "does not"))
        if f.changes is not None:
            got = set()
            for pc, i in b.insns.items():
                if f.start <= pc < f.end:
                    got |= i.writes()
            want = set()
            for r in f.changes:
                if r in ("hi", "lo"):
                    want.add(r)
                elif r in mips.REG_NAMES:
                    want.add(mips.REG_NAMES.index(r))
                else:
                    self.fail(f.start, "unknown register %r in changes" % r)
            if got != want:
                nm = lambda s: " ".join(sorted(x if isinstance(x, str) else mips.REG_NAMES[x] for x in s))
                self.fail(f.start, "%s changes %s, the table records %s" % (name, nm(got), nm(want)))

    def _check_descriptor_positions(self):
        """Descriptors stand in the order of the function starts, one position each."""
        t = self.table
        pos = t.descriptor_positions()
        if not pos:
            return
        if t.rules["table"] != "game":
            self.fail(min(pos), "descriptor positions are given, but the unit has no game tables")
            return
        for f in t.functions:
            if f.start not in pos:
                self.fail(f.start, "no descriptor_index, while other functions of the unit give one")
        by_pos = {}
        for start, k in sorted(pos.items()):
            if k in by_pos:
                self.fail(start, "descriptor position %d is also claimed by %s" % (k, _hex(by_pos[k])))
            by_pos[k] = start
        placed = sorted(pos.items())
        for (s0, k0), (s1, k1) in zip(placed, placed[1:]):
            if k1 <= k0:
                self.fail(s1, "descriptor position %d does not follow %d of %s (positions go in address order)" % (
                    k1, k0, _hex(s0)))

    def row_pcs(self):
        """Every pc that gets an entry row: function starts and inner entries."""
        out = []
        for b in self.bodies:
            out += [f.start for f in b.functions] + sorted(b.entries)
        return sorted(out)

    def row_count(self):
        n = 0
        for b in self.bodies:
            n += len(b.functions) + len(b.entries)
        return n
