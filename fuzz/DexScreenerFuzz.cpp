// libFuzzer target: DexScreener's replies, read by the system's own walk over JSON of the
// plainest kind (DexScreener::walkPlain) before the JSON library reads what the walk leaves
// to it. On the same bytes, whatever the walk reads whole, the library reads too, with the
// same events in the same order and the same values, and it refuses what the library
// refuses; the pair reader built on the two reads any reply without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Prices/DexScreener.h"
#include "Prices/TokenInfoBook.h"

namespace {

using Json = nlohmann::json;

/// Every event a reader hands its handler, written down with its value.
class Events final : public nlohmann::json_sax<Json> {
 public:
  std::vector<std::string> seen;

  bool null() override { return add("null"); }
  bool boolean(bool value) override { return add(value ? "true" : "false"); }
  bool number_integer(number_integer_t value) override { return add("i" + std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add("u" + std::to_string(value)); }
  bool number_float(number_float_t value, const string_t& text) override {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return add("f" + std::to_string(bits) + "|" + text);
  }
  bool string(string_t& value) override { return add("s" + value); }
  bool binary(binary_t&) override { return add("binary"); }
  bool start_object(std::size_t count) override { return add("{" + std::to_string(count)); }
  bool key(string_t& value) override { return add("k" + value); }
  bool end_object() override { return add("}"); }
  bool start_array(std::size_t count) override { return add("[" + std::to_string(count)); }
  bool end_array() override { return add("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool add(std::string event) {
    seen.push_back(std::move(event));
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Events walked;
  const auto walk = qx::DexScreener::walkPlain(text, walked);
  if (walk) {
    // The walk read the text whole (its handler takes every event): so does the library.
    Events parsed;
    const bool read = Json::sax_parse(text, &parsed);
    if (*walk != read || walked.seen != parsed.seen) std::abort();
  }
  (void)qx::TokenInfoBook::readPairs(text);
  return 0;
}
