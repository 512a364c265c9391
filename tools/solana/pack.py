#!/usr/bin/env python3
"""Lays a BPF relocatable object (clang -target bpfel -fPIC -c) out as the shared object that the
Solana loader accepts for a program (the first version of its machine, no flags).

Debian's ld.lld cannot link for this target, so this does the linker's part itself:
  - one .text section holds every function; internal calls become relative calls, which the
    loader registers, and each call of an undefined name becomes a dynamic relocation against
    that name, which the loader binds to the runtime's function (syscall) of that name;
  - the read-only data (.rodata*, .data.rel.ro*) goes into one read-only segment; an address
    of that data in code (lddw) or in data (a pointer in .data.rel.ro) is written as its
    offset with a relative relocation, which the loader moves to where it maps the program;
  - anything it cannot lay out is refused with a message naming it: writable or zeroed data
    (the loader gives a program no writable globals), functions in sections of their own,
    pointers to code, relocation kinds it does not know, a missing entrypoint.

    pack.py INPUT.o OUTPUT.so

The output is a function of the input alone, so a program builds to the same bytes each time.
"""
import struct
import sys

EM_BPF = 247
SHT_PROGBITS, SHT_SYMTAB, SHT_STRTAB, SHT_NOBITS, SHT_REL, SHT_DYNAMIC, SHT_DYNSYM = 1, 2, 3, 8, 9, 6, 11
SHF_WRITE, SHF_ALLOC, SHF_EXECINSTR = 1, 2, 4
SHN_UNDEF, SHN_COMMON = 0, 0xFFF2
STT_SECTION, STT_FUNC = 3, 2
R_BPF_64_64, R_BPF_64_ABS64, R_BPF_64_RELATIVE, R_BPF_64_32 = 1, 2, 8, 10
CALL = 0x85


class PackError(Exception):
    """What the packer cannot lay out, in words for the person who wrote the program."""


def _read_object(src):
    if len(src) < 64 or src[:4] != b"\x7fELF":
        raise PackError("not an ELF file")
    if src[4] != 2 or src[5] != 1:
        raise PackError("not a 64-bit little-endian object")
    e_type, e_machine = struct.unpack_from("<HH", src, 16)
    if e_type != 1:
        raise PackError("not a relocatable object (compile with -c)")
    if e_machine != EM_BPF:
        raise PackError("not a BPF object (compile with -target bpfel)")
    shoff, = struct.unpack_from("<Q", src, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", src, 0x3A)
    sections = []
    for i in range(shnum):
        fields = struct.unpack_from("<IIQQQQIIQQ", src, shoff + i * shentsize)
        name, kind, flags, _addr, offset, size, link, info, align, entsize = fields
        sections.append(dict(index=i, name_at=name, type=kind, flags=flags, offset=offset, size=size, link=link,
                             info=info, align=max(align, 1), entsize=entsize))
    names = sections[shstrndx]

    def text_at(table, at):
        start = table["offset"] + at
        return src[start:src.index(b"\0", start)].decode()

    for section in sections:
        section["name"] = text_at(names, section["name_at"])
    return sections, text_at


def _symbols(src, sections, text_at):
    tables = [s for s in sections if s["type"] == SHT_SYMTAB]
    if len(tables) != 1:
        raise PackError("the object has no symbol table")
    table = tables[0]
    strings = sections[table["link"]]
    out = []
    for k in range(table["size"] // 24):
        st_name, st_info, _other, st_shndx, st_value, _size = struct.unpack_from("<IBBHQQ", src, table["offset"] + 24 * k)
        out.append(dict(name=text_at(strings, st_name), kind=st_info & 0xF, section=st_shndx, value=st_value))
    return out


def _is_read_only_data(section):
    return section["name"].startswith(".rodata") or section["name"].startswith(".data.rel.ro")


def _align(value, to):
    return (value + to - 1) // to * to


def pack(src):
    """The shared object's bytes for the object's bytes; raises PackError."""
    sections, text_at = _read_object(src)
    symbols = _symbols(src, sections, text_at)

    # 1. Sort the sections: one text, read-only data, and nothing the loader cannot map.
    texts = [s for s in sections if s["flags"] & SHF_EXECINSTR and s["size"] > 0]
    if not texts:
        raise PackError("the object has no code")
    if len(texts) > 1 or texts[0]["name"] != ".text":
        raise PackError("functions must all be in .text (found %s; compile without -ffunction-sections)"
                        % ", ".join(s["name"] for s in texts))
    text = texts[0]
    data = []
    for s in sections:
        if not s["flags"] & SHF_ALLOC or s is text or s["size"] == 0:
            continue
        if s["type"] == SHT_NOBITS:
            raise PackError("zero-initialised data cannot be laid out: a program has no writable globals (section %s)"
                            % s["name"])
        if not _is_read_only_data(s):
            raise PackError("writable data cannot be laid out: a program has no writable globals (section %s)"
                            % s["name"])
        data.append(s)
    for sym in symbols:
        if sym["section"] == SHN_COMMON:
            raise PackError("zero-initialised data cannot be laid out: a program has no writable globals (symbol %s)"
                            % sym["name"])

    # 2. Place them: the ELF header and three program headers, the code, then the data.
    header, program_header = 64, 56
    offset = header + program_header * 3
    text_at_out = _align(offset, 8)
    offset = text_at_out + text["size"]
    placed = {text["index"]: text_at_out}
    data_start = _align(offset, 8)
    offset = data_start
    for s in data:
        offset = _align(offset, s["align"])
        placed[s["index"]] = offset
        offset += s["size"]
    data_end = offset

    code = bytearray(src[text["offset"]:text["offset"] + text["size"]])
    image = {s["index"]: bytearray(src[s["offset"]:s["offset"] + s["size"]]) for s in data}

    entry = [sym for sym in symbols if sym["name"] == "entrypoint" and sym["section"] == text["index"]]
    if not entry:
        raise PackError("no function named entrypoint in .text")

    # 3. Resolve the relocations of the code and of the data.
    dynstr = bytearray(b"\0")
    dynsyms = [b"\0" * 24]
    dynindex = {}

    def dynamic_symbol(name):
        if name not in dynindex:
            at = len(dynstr)
            dynstr.extend(name.encode() + b"\0")
            dynsyms.append(struct.pack("<IBBHQQ", at, 0x10, 0, 0, 0, 0))
            dynindex[name] = len(dynsyms) - 1
        return dynindex[name]

    dynamic_relocations = []

    def target_of(sym, addend, where):
        if sym["section"] == SHN_UNDEF:
            raise PackError("%s refers to the undefined data %s" % (where, sym["name"] or "?"))
        if sym["section"] == text["index"]:
            raise PackError("%s holds a pointer to code (%s), which cannot be laid out" % (where, sym["name"] or ".text"))
        if sym["section"] not in placed:
            raise PackError("%s refers to section %d, which is not laid out" % (where, sym["section"]))
        return placed[sym["section"]] + sym["value"] + addend

    for rel in sections:
        if rel["type"] != SHT_REL or rel["size"] == 0:
            continue
        target = rel["info"]
        if not sections[target]["flags"] & SHF_ALLOC:
            continue  # debug and type information, which is not laid out
        if target != text["index"] and target not in image:
            raise PackError("relocations of %s cannot be laid out" % sections[target]["name"])
        for k in range(rel["size"] // 16):
            r_offset, r_info = struct.unpack_from("<QQ", src, rel["offset"] + 16 * k)
            kind, sym = r_info & 0xFFFFFFFF, symbols[r_info >> 32]
            if target == text["index"]:
                where = ".text+0x%x" % r_offset
                if kind == R_BPF_64_32:
                    if code[r_offset] != CALL:
                        raise PackError("%s: a 32-bit relocation that is not a call" % where)
                    if sym["section"] == text["index"]:
                        if sym["kind"] == STT_SECTION:
                            raise PackError("%s: a call relative to a section symbol" % where)
                        struct.pack_into("<i", code, r_offset + 4, (sym["value"] - (r_offset + 8)) // 8)
                        code[r_offset + 1] = (code[r_offset + 1] & 0x0F) | 0x10
                    elif sym["section"] == SHN_UNDEF:
                        struct.pack_into("<i", code, r_offset + 4, -1)
                        code[r_offset + 1] &= 0x0F
                        dynamic_relocations.append((text_at_out + r_offset, dynamic_symbol(sym["name"]), R_BPF_64_32))
                    else:
                        raise PackError("%s: a call into data (%s)" % (where, sym["name"]))
                elif kind == R_BPF_64_64:
                    low, = struct.unpack_from("<I", code, r_offset + 4)
                    high, = struct.unpack_from("<I", code, r_offset + 12)
                    address = target_of(sym, low | (high << 32), where)
                    struct.pack_into("<I", code, r_offset + 4, address & 0xFFFFFFFF)
                    struct.pack_into("<I", code, r_offset + 12, address >> 32)
                    dynamic_relocations.append((text_at_out + r_offset, 0, R_BPF_64_RELATIVE))
                else:
                    raise PackError("%s: relocation kind %d is not known" % (where, kind))
            else:
                where = "%s+0x%x" % (sections[target]["name"], r_offset)
                if kind != R_BPF_64_ABS64:
                    raise PackError("%s: relocation kind %d in data is not known" % (where, kind))
                bytes_ = image[target]
                addend, = struct.unpack_from("<Q", bytes_, r_offset)
                address = target_of(sym, addend, where)
                if address >= 1 << 32:
                    raise PackError("%s: the program is too large" % where)
                # The loader of this machine version reads a data address from the upper half.
                struct.pack_into("<II", bytes_, r_offset, 0, address)
                dynamic_relocations.append((placed[target] + r_offset, 0, R_BPF_64_RELATIVE))
    dynamic_relocations.sort()

    # 4. The dynamic section, its symbols and relocations, the section names and headers.
    offset = _align(data_end, 8)
    dynamic_at = offset
    dynamic_count = 8
    offset += 16 * dynamic_count
    dynsym_at = offset
    dynsym_bytes = b"".join(dynsyms)
    offset += len(dynsym_bytes)
    dynstr_at = offset
    offset += len(dynstr)
    offset = _align(offset, 8)
    rel_at = offset
    rel_bytes = b"".join(struct.pack("<QQ", at, (index << 32) | kind) for at, index, kind in dynamic_relocations)
    offset += len(rel_bytes)
    dynamic = [(17, rel_at), (18, len(rel_bytes)), (19, 16), (6, dynsym_at), (11, 24), (5, dynstr_at),
               (10, len(dynstr)), (0, 0)]
    dynamic_bytes = b"".join(struct.pack("<qQ", tag, value) for tag, value in dynamic)

    shstrtab = bytearray(b"\0")

    def section_name(name):
        at = len(shstrtab)
        shstrtab.extend(name.encode() + b"\0")
        return at

    headers = [(0,) * 10]
    headers.append((section_name(".text"), SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, text_at_out, text_at_out,
                    len(code), 0, 0, 8, 0))
    headers.append((section_name(".rodata"), SHT_PROGBITS, SHF_ALLOC, data_start, data_start, data_end - data_start,
                    0, 0, 8, 0))
    headers.append((section_name(".dynamic"), SHT_DYNAMIC, SHF_ALLOC | SHF_WRITE, dynamic_at, dynamic_at,
                    len(dynamic_bytes), 5, 0, 8, 16))
    headers.append((section_name(".dynsym"), SHT_DYNSYM, SHF_ALLOC, dynsym_at, dynsym_at, len(dynsym_bytes), 5, 1, 8,
                    24))
    headers.append((section_name(".dynstr"), SHT_STRTAB, SHF_ALLOC, dynstr_at, dynstr_at, len(dynstr), 0, 0, 1, 0))
    headers.append((section_name(".rel.dyn"), SHT_REL, SHF_ALLOC, rel_at, rel_at, len(rel_bytes), 4, 0, 8, 16))
    shstrtab_name = section_name(".shstrtab")
    shstrtab_at = offset
    offset += len(shstrtab)
    headers.append((shstrtab_name, SHT_STRTAB, 0, 0, shstrtab_at, len(shstrtab), 0, 0, 1, 0))
    section_headers_at = _align(offset, 8)

    out = bytearray(section_headers_at + 64 * len(headers))
    out[0:16] = b"\x7fELF\x02\x01\x01" + b"\0" * 9
    struct.pack_into("<HHIQQQIHHHHHH", out, 16, 3, EM_BPF, 1, text_at_out + entry[0]["value"], header,
                     section_headers_at, 0, header, program_header, 3, 64, len(headers), len(headers) - 1)

    def segment(i, kind, flags, at, size):
        struct.pack_into("<IIQQQQQQ", out, header + program_header * i, kind, flags, at, at, at, size, size, 8)

    segment(0, 1, 5, text_at_out, len(code))
    segment(1, 1, 4, data_start, dynamic_at - data_start)
    segment(2, 2, 6, dynamic_at, len(dynamic_bytes))
    out[text_at_out:text_at_out + len(code)] = code
    for s in data:
        out[placed[s["index"]]:placed[s["index"]] + s["size"]] = image[s["index"]]
    out[dynamic_at:dynamic_at + len(dynamic_bytes)] = dynamic_bytes
    out[dynsym_at:dynsym_at + len(dynsym_bytes)] = dynsym_bytes
    out[dynstr_at:dynstr_at + len(dynstr)] = dynstr
    out[rel_at:rel_at + len(rel_bytes)] = rel_bytes
    out[shstrtab_at:shstrtab_at + len(shstrtab)] = shstrtab
    for i, fields in enumerate(headers):
        struct.pack_into("<IIQQQQIIQQ", out, section_headers_at + 64 * i, *fields)
    return bytes(out)


def main(argv):
    if len(argv) != 3:
        print("usage: pack.py INPUT.o OUTPUT.so", file=sys.stderr)
        return 2
    try:
        with open(argv[1], "rb") as f:
            packed = pack(f.read())
    except PackError as error:
        print("pack.py: %s: %s" % (argv[1], error), file=sys.stderr)
        return 1
    with open(argv[2], "wb") as f:
        f.write(packed)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
