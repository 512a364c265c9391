#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qx::test {

/// A small EVM interpreter, enough to run the helper programs the core ships (the rounds
/// helper) against contracts written in C++, so that the program itself is tested, not a
/// stand-in for it. It knows the arithmetic, memory, stack, jump, call-data and static-call
/// instructions; any other instruction, a bad jump, a stack fault or running too long ends
/// the run as a failure. No gas is counted.
class MiniEVM {
 public:
  using Bytes = std::vector<std::uint8_t>;

  struct Outcome {
    bool success = false;  ///< false for a revert or any fault
    Bytes output;
  };

  /// Another contract, by its address ("0x" and 40 lower-case hex digits): call data in,
  /// outcome out. An address without one behaves as an account without code: the call
  /// succeeds with no return data.
  using Contract = std::function<Outcome(const Bytes& input)>;

  void deploy(const std::string& address, Contract contract) { contracts_[address] = std::move(contract); }

  Outcome run(const Bytes& code, const Bytes& callData) const;

 private:
  std::map<std::string, Contract> contracts_;
};

}  // namespace qx::test
