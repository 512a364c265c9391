/*
 * Two fixed tables of program addresses, each built on first use and handed out by reference, so
 * callers share one copy for the life of the process.
 */
#include "Sources/SolanaPrograms.h"

namespace qx::solana {

// Addresses are compared exactly, case included; the transparent comparator lets a string_view be
// looked up without building a string.
const std::set<std::string, std::less<>>& orderPrograms() {
  static const std::set<std::string, std::less<>> programs{"6Vo3245eszAb5wuqEMw8mGdbfRUdKbHhDHP5LcaGuTAB"};
  return programs;
}

const std::set<std::string, std::less<>>& infrastructurePrograms() {
  static const std::set<std::string, std::less<>> programs{
      "11111111111111111111111111111111",           "ComputeBudget111111111111111111111111111111",
      "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA", "TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb",
      "ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL", "MemoSq4gqABAXKb96qnH8TysNcWxMyWCqXgDLGmfcHr",
      "Memo1UhkJRfHyvLMcVucJwxXeuD728EqVDDwQDxFMNo"};
  return programs;
}

}  // namespace qx::solana
