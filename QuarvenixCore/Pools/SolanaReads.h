#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qx {

class SolanaSource;

namespace SolanaReads {

/// Reads the parsed transactions of `signatures` from the node, at most `width` at once,
/// and hands each one the node has to `decode` with its position in the list (from the
/// reading threads, each position once). The first read or decode that throws cancels the
/// others; its error is thrown again once every reader has stopped.
void each(const SolanaSource& source, const std::vector<std::string>& signatures, std::size_t width,
          std::stop_token stop, const std::function<void(std::size_t, const nlohmann::json&)>& decode);

}  // namespace SolanaReads
}  // namespace qx
