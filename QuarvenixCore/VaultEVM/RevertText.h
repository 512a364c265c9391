#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qx::FirewallEVM {

/// The text of a failed EVM call: the standard Error(string) reason, else "Reverted 0x" and
/// the selector, else the node's message, else "Reverted".
std::string revertText(std::span<const std::uint8_t> data, const std::optional<std::string>& message);

}  // namespace qx::FirewallEVM
