"""Reads the linked guest listing: its .text words and its symbols.

Only what the translator needs of a 32-bit little-endian MIPS ELF file:
the .text section (address and bytes) and the symbol table (name, value,
size).  Malformed input raises ElfError, never an assertion.

ELF32 header (little-endian), the fields read here:
  offset size meaning
  0      4    magic 7F 'E' 'L' 'F'
  4      1    class (1 = 32-bit)
  5      1    data (1 = little-endian)
  24     4    e_entry: entry point
  32     4    e_shoff: file offset of the section header table
  46     2    e_shentsize: size of one section header (40)
  48     2    e_shnum: number of section headers
  50     2    e_shstrndx: index of the section-name string table

Section header (40 bytes):
  0  4 sh_name (offset into the section-name table)   4  4 sh_type
  12 4 sh_addr   16 4 sh_offset   20 4 sh_size   24 4 sh_link   36 4 sh_entsize

Symbol (16 bytes): 0 4 st_name, 4 4 st_value, 8 4 st_size, 12 1 st_info
(low 4 bits: type, 2 = function), 13 1 st_other, 14 2 st_shndx.
"""
import struct


class ElfError(Exception):
    pass


SHT_SYMTAB = 2
SHT_NOBITS = 8


def _cstr(blob, offset):
    if offset >= len(blob):
        raise ElfError("string offset %d outside its table" % offset)
    end = blob.find(b"\0", offset)
    if end < 0:
        raise ElfError("unterminated string at %d" % offset)
    return blob[offset:end].decode("ascii", "replace")


class ElfImage:
    """The .text words and the symbols of one linked listing."""

    def __init__(self, data, path="<memory>"):
        self.path = path
        if len(data) < 52 or data[:4] != b"\x7fELF":
            raise ElfError("%s: not an ELF file" % path)
        if data[4] != 1 or data[5] != 1:
            raise ElfError("%s: not a 32-bit little-endian ELF file" % path)
        self.entry, = struct.unpack_from("<I", data, 24)
        shoff, = struct.unpack_from("<I", data, 32)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 46)
        if shentsize != 40 or shoff + shnum * 40 > len(data) or shstrndx >= shnum:
            raise ElfError("%s: bad section header table" % path)
        sections = []
        for i in range(shnum):
            name, typ, _flags, addr, off, size, link, _info, _align, entsize = \
                struct.unpack_from("<10I", data, shoff + i * 40)
            if typ != SHT_NOBITS and off + size > len(data):
                raise ElfError("%s: section %d runs past the end of the file" % (path, i))
            sections.append((name, typ, addr, off, size, link, entsize))
        shstr = self._bytes(data, sections[shstrndx])
        self.text_addr = None
        self.text = b""
        self.symbols = {}
        self.functions = []   # (name, value, size) of every STT_FUNC symbol
        for sec in sections:
            sname = _cstr(shstr, sec[0])
            if sname == ".text":
                self.text_addr = sec[2]
                self.text = self._bytes(data, sec)
            if sec[1] == SHT_SYMTAB:
                if sec[5] >= shnum:
                    raise ElfError("%s: symbol table links to no string table" % path)
                strtab = self._bytes(data, sections[sec[5]])
                raw = self._bytes(data, sec)
                for k in range(len(raw) // 16):
                    st_name, value, size, info, _other, shndx = struct.unpack_from("<IIIBBH", raw, k * 16)
                    if st_name == 0:
                        continue
                    name = _cstr(strtab, st_name)
                    self.symbols[name] = (value, size, shndx)
                    if info & 0xF == 2:
                        self.functions.append((name, value, size))
        if self.text_addr is None:
            raise ElfError("%s: no .text section" % path)
        if len(self.text) % 4:
            raise ElfError("%s: .text is %d bytes, not whole words" % (path, len(self.text)))

    @staticmethod
    def _bytes(data, sec):
        if sec[1] == SHT_NOBITS:
            return b""
        return data[sec[3]:sec[3] + sec[4]]

    def words(self):
        """(address, word) for every word of .text, in address order."""
        for i in range(0, len(self.text), 4):
            yield (self.text_addr + i) & 0xFFFFFFFF, struct.unpack_from("<I", self.text, i)[0]


def read_elf(path):
    with open(path, "rb") as f:
        return ElfImage(f.read(), path)
