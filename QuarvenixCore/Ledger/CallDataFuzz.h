#pragma once

#include <cstdint>
#include <span>

namespace qx::CallDataFuzz {

// One entry per decoder of outside call data, for the fuzzing harness: each takes any
// bytes and must return without crashing, whatever they hold.
void hexAndWords(std::span<const std::uint8_t> input);
void minimumOut(std::span<const std::uint8_t> input);
void fromCalldata(std::span<const std::uint8_t> input);
void abiWords(std::span<const std::uint8_t> input);
void fromSolana(std::span<const std::uint8_t> input);

}  // namespace qx::CallDataFuzz
