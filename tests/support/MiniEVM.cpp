/*
 * Interprets EVM bytecode over 256-bit words held as four 64-bit limbs. run() first maps the valid
 * jump targets, then executes one instruction at a time on a stack, a memory and a return-data
 * buffer that are local to the call, so runs share nothing but the deployed contracts. Static
 * calls go out to those C++ contracts and bring their output back into memory. Broken rules throw
 * Fault, which run() catches and reports as a failed outcome with no output.
 */
#include "support/MiniEVM.h"

#include <array>
#include <set>

namespace qx::test {
namespace {

/// A 256-bit word, least significant limb first.
struct Word {
  std::array<std::uint64_t, 4> limb{};

  static Word of(std::uint64_t value) { return Word{{value, 0, 0, 0}}; }
  static Word fromBytes(const std::uint8_t* bytes) {  // 32 bytes, big-endian
    Word w;
    // Bytes 0 to 7 fill limb 3 and bytes 24 to 31 fill limb 0; each step moves the limb up by one
    // byte, so its first byte ends up most significant.
    for (int i = 0; i < 32; ++i) {
      const auto index = static_cast<std::size_t>((31 - i) / 8);
      w.limb[index] = (w.limb[index] << 8) | bytes[i];
    }
    return w;
  }
  void toBytes(std::uint8_t* bytes) const {
    for (int i = 0; i < 32; ++i) bytes[31 - i] = static_cast<std::uint8_t>(limb[static_cast<std::size_t>(i / 8)] >> (8 * (i % 8)));
  }
  bool isZero() const { return (limb[0] | limb[1] | limb[2] | limb[3]) == 0; }
  /// The value when it fits in 64 bits; `fits` tells.
  std::uint64_t small(bool& fits) const {
    // The low limb is returned even when the value does not fit, so callers must look at `fits`
    // before using it.
    fits = limb[1] == 0 && limb[2] == 0 && limb[3] == 0;
    return limb[0];
  }

  friend Word operator+(const Word& a, const Word& b) {
    Word r;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint64_t sum = a.limb[i] + b.limb[i];
      const std::uint64_t total = sum + carry;
      // A limb overflowed if its sum is smaller than an operand. Adding the incoming carry can
      // overflow too, as when the sum is all ones, so both are checked; they cannot both happen
      // for one limb. The carry out of the top limb is dropped, which gives arithmetic modulo
      // 2^256.
      carry = (sum < a.limb[i] ? 1 : 0) + (total < sum ? 1 : 0);
      r.limb[i] = total;
    }
    return r;
  }
  friend Word operator~(const Word& a) { return Word{{~a.limb[0], ~a.limb[1], ~a.limb[2], ~a.limb[3]}}; }
  // Two's complement: adding the inverse plus one wraps below zero, so 0 - 1 is the word with all
  // bits set.
  friend Word operator-(const Word& a, const Word& b) { return a + ~b + Word::of(1); }
  friend Word operator&(const Word& a, const Word& b) {
    return Word{{a.limb[0] & b.limb[0], a.limb[1] & b.limb[1], a.limb[2] & b.limb[2], a.limb[3] & b.limb[3]}};
  }
  friend Word operator|(const Word& a, const Word& b) {
    return Word{{a.limb[0] | b.limb[0], a.limb[1] | b.limb[1], a.limb[2] | b.limb[2], a.limb[3] | b.limb[3]}};
  }
  friend bool operator<(const Word& a, const Word& b) {
    // The highest limb that differs decides, as for unsigned numbers. The decrement sits in the
    // condition so that the unsigned index can reach 0 and still end the loop.
    for (std::size_t i = 4; i-- > 0;) {
      if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i];
    }
    return false;
  }
  friend bool operator==(const Word&, const Word&) = default;
  Word shiftedLeft(std::uint64_t bits) const {
    Word r;
    if (bits >= 256) return r;
    const auto limbs = static_cast<std::size_t>(bits / 64);
    const auto rest = static_cast<int>(bits % 64);
    // Moves whole limbs, then the remaining bits: a shift by 68 is one limb and 4 bits, so limb 2
    // becomes limb 1 << 4 with the top 4 bits of limb 0 below it. Without the `rest != 0` test, a
    // shift by whole limbs would shift a 64-bit value by 64, which is undefined.
    for (std::size_t i = 3; i + 1 > limbs; --i) {
      std::uint64_t v = limb[i - limbs] << rest;
      if (rest != 0 && i - limbs > 0) v |= limb[i - limbs - 1] >> (64 - rest);
      r.limb[i] = v;
      if (i == 0) break;
    }
    return r;
  }
  Word shiftedRight(std::uint64_t bits) const {
    Word r;
    if (bits >= 256) return r;
    const auto limbs = static_cast<std::size_t>(bits / 64);
    const auto rest = static_cast<int>(bits % 64);
    // The mirror of shiftedLeft. A shift by 224 is three limbs and 32 bits, which leaves the first
    // four bytes of a big-endian word as a small number.
    for (std::size_t i = 0; i + limbs < 4; ++i) {
      std::uint64_t v = limb[i + limbs] >> rest;
      if (rest != 0 && i + limbs + 1 < 4) v |= limb[i + limbs + 1] << (64 - rest);
      r.limb[i] = v;
    }
    return r;
  }
};

std::string addressOf(const Word& w) {
  std::uint8_t bytes[32];
  w.toBytes(bytes);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  // An address is the low 20 bytes of the word, so the upper 12 are ignored. The digits are lower
  // case because the text is looked up as a key in contracts_.
  for (int i = 12; i < 32; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  return text;
}

struct Fault {};

}  // namespace

MiniEVM::Outcome MiniEVM::run(const Bytes& code, const Bytes& callData) const {
  std::set<std::size_t> jumpTargets;
  for (std::size_t pc = 0; pc < code.size(); ++pc) {
    if (code[pc] == 0x5b) jumpTargets.insert(pc);
    // Skips the data of a PUSH, since a 0x5b there is no jump target: in 60 5b 5b only offset 2 is
    // one.
    if (code[pc] >= 0x60 && code[pc] <= 0x7f) pc += code[pc] - 0x5f;
  }

  std::vector<Word> stack;
  Bytes memory;
  Bytes returnData;
  auto pop = [&] {
    if (stack.empty()) throw Fault{};
    Word w = stack.back();
    stack.pop_back();
    return w;
  };
  auto push = [&](const Word& w) {
    if (stack.size() >= 1024) throw Fault{};
    stack.push_back(w);
  };
  auto index = [&](const Word& w) {
    bool fits = false;
    const std::uint64_t value = w.small(fits);
    // The cap also bounds how far memory can grow and keeps an offset plus a size from
    // overflowing.
    if (!fits || value > (1u << 24)) throw Fault{};  // far beyond what the helpers use
    return static_cast<std::size_t>(value);
  };
  auto touch = [&](std::size_t offset, std::size_t size) {
    if (size == 0) return;
    // Memory grows in zeroed 32-byte steps: touching one byte at offset 64 makes it 96 bytes long.
    // It never shrinks.
    if (offset + size > memory.size()) memory.resize((offset + size + 31) / 32 * 32, 0);
  };

  try {
    std::size_t pc = 0;
    for (int steps = 0; steps < 5'000'000; ++steps) {
      if (pc >= code.size()) return {true, {}};  // running off the end stops
      const std::uint8_t op = code[pc++];
      if (op >= 0x60 && op <= 0x7f) {  // PUSHn
        const std::size_t n = op - 0x5f;
        std::uint8_t bytes[32] = {};
        // The data is right-aligned, so PUSH2 with 01 02 gives 258. Bytes beyond the end of the
        // code read as zero.
        for (std::size_t i = 0; i < n; ++i) bytes[32 - n + i] = pc + i < code.size() ? code[pc + i] : 0;
        push(Word::fromBytes(bytes));
        pc += n;
        continue;
      }
      if (op >= 0x80 && op <= 0x8f) {  // DUPn
        const std::size_t n = op - 0x7f;
        if (stack.size() < n) throw Fault{};
        push(stack[stack.size() - n]);
        continue;
      }
      if (op >= 0x90 && op <= 0x9f) {  // SWAPn
        const std::size_t n = op - 0x8f;
        // SWAPn exchanges the top with the word n places below it, so it needs n + 1 words; DUPn
        // above needs only n.
        if (stack.size() < n + 1) throw Fault{};
        std::swap(stack.back(), stack[stack.size() - 1 - n]);
        continue;
      }
      switch (op) {
        case 0x00:
          return {true, {}};
        // Declarators are initialised from left to right, so `a` is the top of the stack and `b`
        // the word below it. The subtraction and the two comparisons depend on that order.
        case 0x01: { const Word a = pop(), b = pop(); push(a + b); break; }
        case 0x03: { const Word a = pop(), b = pop(); push(a - b); break; }
        case 0x10: { const Word a = pop(), b = pop(); push(Word::of(a < b ? 1 : 0)); break; }
        case 0x11: { const Word a = pop(), b = pop(); push(Word::of(b < a ? 1 : 0)); break; }
        case 0x14: { const Word a = pop(), b = pop(); push(Word::of(a == b ? 1 : 0)); break; }
        case 0x15: push(Word::of(pop().isZero() ? 1 : 0)); break;
        case 0x16: { const Word a = pop(), b = pop(); push(a & b); break; }
        case 0x17: { const Word a = pop(), b = pop(); push(a | b); break; }
        case 0x19: push(~pop()); break;
        case 0x1b:
        case 0x1c: {
          const Word shift = pop(), value = pop();
          bool fits = false;
          const std::uint64_t bits = shift.small(fits);
          // A shift amount that needs more than 64 bits counts as 256, which both shifts turn into
          // zero.
          const std::uint64_t by = fits ? bits : 256;
          push(op == 0x1b ? value.shiftedLeft(by) : value.shiftedRight(by));
          break;
        }
        case 0x35: {  // CALLDATALOAD
          const Word at = pop();
          bool fits = false;
          const std::uint64_t offset = at.small(fits);
          std::uint8_t bytes[32] = {};
          // With 36 bytes of call data, offset 32 gives the last 4 bytes followed by 28 zeros. An
          // offset that needs more than 64 bits gives a zero word, whereas MLOAD faults on one.
          for (std::size_t i = 0; i < 32 && fits; ++i) {
            if (offset + i < callData.size()) bytes[i] = callData[offset + i];
          }
          push(Word::fromBytes(bytes));
          break;
        }
        case 0x3d: push(Word::of(returnData.size())); break;
        case 0x50: pop(); break;
        case 0x51: {  // MLOAD
          const std::size_t at = index(pop());
          touch(at, 32);
          push(Word::fromBytes(memory.data() + at));
          break;
        }
        case 0x52: {  // MSTORE
          const std::size_t at = index(pop());
          const Word value = pop();
          touch(at, 32);
          value.toBytes(memory.data() + at);
          break;
        }
        case 0x56:
        case 0x57: {  // JUMP, JUMPI
          const Word target = pop();
          // JUMP stops at the first test and pops no condition; JUMPI pops one below the target. A
          // jump that is not taken does not have its target checked.
          const bool take = op == 0x56 || !pop().isZero();
          if (!take) break;
          bool fits = false;
          const std::uint64_t to = target.small(fits);
          if (!fits || !jumpTargets.contains(static_cast<std::size_t>(to))) throw Fault{};
          pc = static_cast<std::size_t>(to);
          break;
        }
        case 0x5a: push(Word::of(30'000'000)); break;  // GAS: plenty, never counted
        case 0x5b: break;
        case 0xfa: {  // STATICCALL
          pop();  // gas
          const std::string to = addressOf(pop());
          const std::size_t argsAt = index(pop()), argsSize = index(pop());
          const std::size_t outAt = index(pop()), outSize = index(pop());
          // Both areas are grown before the call, so the input can be copied out and the output
          // written back without resizing memory in between.
          touch(argsAt, argsSize);
          touch(outAt, outSize);
          const Bytes input(memory.begin() + static_cast<std::ptrdiff_t>(argsAt),
                            memory.begin() + static_cast<std::ptrdiff_t>(argsAt + argsSize));
          Outcome called{true, {}};
          if (const auto contract = contracts_.find(to); contract != contracts_.end()) called = contract->second(input);
          // The whole output is kept, so opcode 0x3d reports its full size even if less is copied:
          // with 64 bytes returned and room for 32, memory gets 32 and the size reads 64. Shorter
          // output leaves the rest of the area as it was. A failed call only pushes 0, and the
          // program goes on.
          returnData = called.output;
          for (std::size_t i = 0; i < outSize && i < returnData.size(); ++i) memory[outAt + i] = returnData[i];
          push(Word::of(called.success ? 1 : 0));
          break;
        }
        case 0xf3:
        case 0xfd: {  // RETURN, REVERT
          const std::size_t at = index(pop()), size = index(pop());
          touch(at, size);
          Bytes output(memory.begin() + static_cast<std::ptrdiff_t>(at), memory.begin() + static_cast<std::ptrdiff_t>(at + size));
          // A revert keeps its output, which tells it from a fault when the output is not empty.
          return {op == 0xf3, std::move(output)};
        }
        default:
          throw Fault{};
      }
    }
  } catch (const Fault&) {
  }
  // Reached after a caught Fault and also when the step limit runs out, so an endless loop ends as
  // a failure too.
  return {false, {}};
}

}  // namespace qx::test
