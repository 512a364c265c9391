// libFuzzer target: an exchange's trade-history file as the trader picks it. The two ways of
// reading it, whole and row by row, must agree on every row and every rejection, and the
// rows read must turn into movements.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "Foundation/Network.h"
#include "Venues/ExchangeCSV.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = qx::ImportParser::parse(text);
  std::vector<qx::ImportRow> streamed;
  const auto summary = qx::ImportParser::read(text, [&](qx::ImportRow&& row) { streamed.push_back(std::move(row)); });
  if (parsed.has_value() != summary.has_value()) std::abort();
  if (!parsed) return 0;
  if (!(parsed->rows == streamed) || summary->rows != static_cast<std::int64_t>(streamed.size()) ||
      !(summary->rejected == parsed->rejected) || !(summary->venue == parsed->venue))
    std::abort();
  for (const auto& row : parsed->rows) {
    // What the readers promise of every accepted row.
    if (!(row.qty > 0) || !std::isfinite(row.qty) || !(row.fee >= 0) || !std::isfinite(row.quoteQty)) std::abort();
  }
  (void)qx::ImportParser::movements(parsed->rows, "import:fuzz", parsed->venue);
  return 0;
}
