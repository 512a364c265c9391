#!/usr/bin/env python3
"""The packer's own cases: what it lays out and what it refuses. Its real proof is the vault
program run by the io suite; these compile a few small programs with the build's clang."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pack  # noqa: E402

CLANG = os.environ.get("QX_BPF_CLANG", "clang")
FLAGS = ["-target", "bpfel", "-O2", "-fPIC", "-fno-builtin", "-ffreestanding", "-c"]

PROGRAM = r"""
typedef unsigned long long u64;
extern void sol_log_(const char *, u64);
static const char *const names[3] = {"first", "second", "third"};
__attribute__((noinline)) u64 pick(u64 i) { return i % 3; }
u64 entrypoint(const unsigned char *input) {
  const char *name = names[pick(*(const u64 *)input)];
  u64 n = 0;
  while (name[n]) ++n;
  sol_log_(name, n);
  return 0;
}
"""


def compile_c(source, extra=()):
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "p.c")
    with open(path, "w") as f:
        f.write(source)
    subprocess.run([CLANG, *FLAGS, *extra, path, "-o", path + ".o"], check=True)
    with open(path + ".o", "rb") as f:
        return f.read()


def sections_of(elf):
    shoff, = struct.unpack_from("<Q", elf, 0x28)
    shnum, shstrndx = struct.unpack_from("<HH", elf, 0x3C)
    raw = [struct.unpack_from("<IIQQQQIIQQ", elf, shoff + 64 * i) for i in range(shnum)]
    names = raw[shstrndx]
    out = {}
    for s in raw:
        at = names[4] + s[0]
        out[elf[at:elf.index(b"\0", at)].decode()] = s
    return out


class Packs(unittest.TestCase):
    def test_a_program_with_pointer_tables_syscalls_and_calls(self):
        out = pack.pack(compile_c(PROGRAM))
        self.assertEqual(out[:4], b"\x7fELF")
        e_type, machine, _version, entry = struct.unpack_from("<HHIQ", out, 16)
        self.assertEqual((e_type, machine), (3, pack.EM_BPF))
        sections = sections_of(out)
        text = sections[".text"]
        self.assertTrue(text[4] <= entry < text[4] + text[5])
        # The syscall is bound by name; the table's three pointers and the code's address of the
        # table are relative relocations, each pointing inside the read-only data.
        dynstr = sections[".dynstr"]
        self.assertIn(b"sol_log_", out[dynstr[4]:dynstr[4] + dynstr[5]])
        rel = sections[".rel.dyn"]
        rodata = sections[".rodata"]
        relatives = 0
        for k in range(rel[5] // 16):
            at, info = struct.unpack_from("<QQ", out, rel[4] + 16 * k)
            if info & 0xFFFFFFFF != pack.R_BPF_64_RELATIVE:
                continue
            relatives += 1
            if rodata[4] <= at < rodata[4] + rodata[5]:
                low, high = struct.unpack_from("<II", out, at)
                self.assertEqual(low, 0)
                self.assertTrue(rodata[4] <= high < rodata[4] + rodata[5])
        self.assertGreaterEqual(relatives, 4)

    def test_the_same_object_packs_to_the_same_bytes(self):
        source = compile_c(PROGRAM)
        self.assertEqual(pack.pack(source), pack.pack(source))


class Refuses(unittest.TestCase):
    def refused(self, source, extra=(), words=""):
        with self.assertRaises(pack.PackError) as caught:
            pack.pack(compile_c(source, extra))
        self.assertIn(words, str(caught.exception))

    def test_writable_data(self):
        self.refused("int counter = 1; unsigned long long entrypoint(void) { return counter++; }", words="writable data")

    def test_zeroed_data(self):
        self.refused("int counter; unsigned long long entrypoint(void) { return counter++; }", words="zero-initialised")

    def test_functions_in_sections_of_their_own(self):
        self.refused("unsigned long long entrypoint(void) { return 0; }", ["-ffunction-sections"], words="must all be in .text")

    def test_a_program_without_entrypoint(self):
        self.refused("unsigned long long start(void) { return 0; }", words="entrypoint")

    def test_pointers_to_code(self):
        self.refused("typedef unsigned long long (*F)(void); static unsigned long long one(void) { return 1; }\n"
                     "static unsigned long long two(void) { return 2; }\n"
                     "static const F table[2] = {one, two};\n"
                     "unsigned long long entrypoint(const unsigned char *p) { return table[*p % 2](); }",
                     words="pointer to code")

    def test_what_is_no_bpf_object(self):
        with self.assertRaises(pack.PackError):
            pack.pack(b"\x7fELF" + b"\0" * 60)
        with self.assertRaises(pack.PackError):
            pack.pack(b"not an object")


if __name__ == "__main__":
    unittest.main(verbosity=1)
