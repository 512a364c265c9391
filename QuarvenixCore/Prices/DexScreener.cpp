#include "Prices/DexScreener.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Foundation/Base58.h"
#include "Foundation/Hex.h"

namespace qx::DexScreener {

namespace {


std::optional<std::string> withPath(std::string_view origin, std::string_view path) {
  while (origin.ends_with('/')) origin.remove_suffix(1);
  std::string url(origin);
  url += path;
  if (!isHttpURL(url)) return std::nullopt;
  return url;
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// Whether any of eight bytes read as one number may end a plain string or leave it: a
/// quote, a backslash, a control character, DEL or a byte above ASCII. Exact for "none":
/// each test below is zero only when no byte meets it, and a block it flags is read byte
/// by byte.
bool mayStopPlainText(std::uint64_t block) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  const auto zeroIn = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
  const std::uint64_t below = (block - 0x20 * ones) & ~block & highs;  // a byte under 0x20
  return (below | zeroIn(block ^ ('"' * ones)) | zeroIn(block ^ ('\\' * ones)) | zeroIn(block ^ (0x7F * ones)) |
          (block & highs)) != 0;
}

/// The walk itself; false stands for "not plain" until the end, where the caller tells it
/// apart from a refusal by `sax`.
class PlainWalk {
 public:
  PlainWalk(std::string_view text, nlohmann::json_sax<nlohmann::json>& sax) : text_(text), sax_(sax) {}

  std::optional<bool> run() {
    // The open containers, innermost last: true for an object. Kept here rather than on the
    // call stack, so that no depth of nesting runs out of it.
    std::vector<bool> open;
    bool wantValue = true;
    while (true) {
      if (wantValue) {
        skipSpace();
        const Start start = value(open);
        if (start == Start::failed) return refusedOrOdd();
        // A container with members wants its first value next.
        if (start == Start::opened) continue;
        wantValue = false;
      }
      skipSpace();
      if (open.empty()) {
        if (at_ != text_.size()) return std::nullopt;
        return true;
      }
      const char c = next();
      const bool object = open.back();
      if (c == ',') {
        skipSpace();
        if (object && !key()) return refusedOrOdd();
        wantValue = true;
      } else if (c == (object ? '}' : ']')) {
        open.pop_back();
        if (!(object ? sax_.end_object() : sax_.end_array())) return false;
      } else {
        return std::nullopt;
      }
    }
  }

 private:
  enum class Start { failed, done, opened };

  std::optional<bool> refusedOrOdd() const {
    if (refused_) return false;
    return std::nullopt;
  }

  char next() { return at_ < text_.size() ? text_[at_++] : '\0'; }
  void skipSpace() {
    while (at_ < text_.size() && isJsonSpace(text_[at_])) ++at_;
  }
  bool took(bool taken) {
    if (!taken) refused_ = true;
    return taken;
  }
  Start finished(bool taken) { return took(taken) ? Start::done : Start::failed; }

  /// The start of one value: a scalar or an empty container whole, or the opening of a
  /// container with members (an object's first name read), pushed on `open`.
  Start value(std::vector<bool>& open) {
    if (at_ >= text_.size()) return Start::failed;
    const char c = text_[at_];
    if (c == '{' || c == '[') {
      ++at_;
      const bool object = c == '{';
      constexpr auto unknown = static_cast<std::size_t>(-1);
      if (!took(object ? sax_.start_object(unknown) : sax_.start_array(unknown))) return Start::failed;
      skipSpace();
      if (at_ < text_.size() && text_[at_] == (object ? '}' : ']')) {
        ++at_;
        return finished(object ? sax_.end_object() : sax_.end_array());
      }
      open.push_back(object);
      if (object && !key()) return Start::failed;
      return Start::opened;
    }
    if (c == '"') {
      std::string text;
      if (!string(text)) return Start::failed;
      return finished(sax_.string(text));
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number() ? Start::done : Start::failed;
    if (literal("true")) return finished(sax_.boolean(true));
    if (literal("false")) return finished(sax_.boolean(false));
    if (literal("null")) return finished(sax_.null());
    return Start::failed;
  }

  /// A member's name and its colon, the space around them skipped.
  bool key() {
    std::string name;
    if (at_ >= text_.size() || text_[at_] != '"' || !string(name)) return false;
    if (!took(sax_.key(name))) return false;
    skipSpace();
    if (next() != ':') return false;
    skipSpace();
    return true;
  }

  bool string(std::string& out) {
    const std::size_t from = ++at_;
    // Eight plain bytes at a time (addresses, links and names run to tens of them), then
    // byte by byte from the block that may end the text.
    for (std::uint64_t block; at_ + 8 <= text_.size(); at_ += 8) {
      std::memcpy(&block, text_.data() + at_, 8);
      if (mayStopPlainText(block)) break;
    }
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        out.assign(text_.substr(from, at_ - from));
        ++at_;
        return true;
      }
      // Escapes, control characters and other letters are for the library to read.
      if (c < 0x20 || c > 0x7E || c == '\\') return false;
      ++at_;
    }
    return false;
  }

  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool digits() {
    const std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > from;
  }

  /// A number in JSON's grammar, read to the value the library reads: an integer within 64
  /// bits as one, any other number as the nearest double. Numbers beyond or below a
  /// double's normal range are left to the library.
  bool number() {
    const std::size_t from = at_;
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return false;
    }
    bool integral = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      integral = false;
      if (!digits()) return false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      integral = false;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return false;
    }
    const char* first = text_.data() + from;
    const char* last = text_.data() + at_;
    if (integral) {
      if (negative) {
        std::int64_t whole = 0;
        if (const auto read = std::from_chars(first, last, whole); read.ec == std::errc{} && read.ptr == last)
          return took(sax_.number_integer(whole));
      } else {
        std::uint64_t whole = 0;
        if (const auto read = std::from_chars(first, last, whole); read.ec == std::errc{} && read.ptr == last)
          return took(sax_.number_unsigned(whole));
      }
    }
    double real = 0;
    const auto read = std::from_chars(first, last, real);
    if (read.ec != std::errc{} || read.ptr != last || !std::isfinite(real)) return false;
    if (real != 0 && std::fabs(real) < DBL_MIN) return false;
    return took(sax_.number_float(real, std::string(first, last)));
  }

  std::string_view text_;
  nlohmann::json_sax<nlohmann::json>& sax_;
  std::size_t at_ = 0;
  bool refused_ = false;
};

}  // namespace

bool acceptsAddress(const Network& network, std::string_view address) {
  switch (network.family()) {
    case Network::Family::evm:
    case Network::Family::hyperliquid:
      return address.size() > 2 && address.starts_with("0x") && std::all_of(address.begin() + 2, address.end(), isHexDigit);
    case Network::Family::solana:
      return !address.empty() && isBase58Text(address);
    case Network::Family::venue:
      return false;
  }
  return false;
}

std::optional<std::string> tokensURL(std::string_view origin, const Network& network,
                                     const std::vector<std::string>& addresses) {
  if (addresses.empty()) return std::nullopt;
  std::string path = "/tokens/v1/" + network.id() + "/";
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (!acceptsAddress(network, addresses[i])) return std::nullopt;
    if (i > 0) path += ",";
    path += addresses[i];
  }
  return withPath(origin, path);
}

std::optional<std::string> pairsURL(std::string_view origin, const Network& network, std::string_view pool) {
  if (!acceptsAddress(network, pool)) return std::nullopt;
  return withPath(origin, "/latest/dex/pairs/" + network.id() + "/" + std::string(pool));
}

std::optional<HttpResponse> get(const HttpClient& http, const std::string& url, double timeoutSeconds,
                                std::stop_token stop) {
  HttpRequest request;
  request.url = url;
  request.headers = {{"User-Agent", "Vornacle/0.1"}};
  request.timeoutSeconds = timeoutSeconds;
  try {
    return http.send(request, std::move(stop));
  } catch (const TransportError&) {
    return std::nullopt;
  }
}

std::optional<bool> walkPlain(std::string_view text, nlohmann::json_sax<nlohmann::json>& sax) {
  return PlainWalk(text, sax).run();
}

}  // namespace qx::DexScreener
