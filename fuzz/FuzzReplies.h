#pragma once
// What the fuzz targets of network readers share: an HTTP client that answers every request
// with the next piece of the fuzzer's input, so a reader's whole decoding of its replies is
// reached without a network. Text replies are split at NUL bytes (no reply text holds one);
// binary replies each come after a 2-byte little-endian length. Once the pieces run out,
// every request gets a 500 with an empty body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Http.h"

namespace qx::fuzz {

class ScriptedHttp final : public HttpClient {
 public:
  enum class Split { nul, lengths };

  ScriptedHttp(const std::uint8_t* data, std::size_t size, Split split = Split::nul) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    if (split == Split::lengths) {
      while (rest.size() >= 2) {
        const auto low = static_cast<std::uint8_t>(rest[0]);
        const auto high = static_cast<std::uint8_t>(rest[1]);
        const std::size_t length = std::size_t{low} | std::size_t{high} << 8;
        rest.remove_prefix(2);
        replies_.emplace_back(rest.substr(0, length));
        rest.remove_prefix(std::min(length, rest.size()));
      }
      return;
    }
    for (;;) {
      const auto cut = rest.find('\0');
      replies_.emplace_back(rest.substr(0, cut));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }

  HttpResponse send(const HttpRequest& request, std::stop_token = {}) const override {
    std::lock_guard lock(mutex_);
    asked_.push_back(request.url);
    HttpResponse response;
    if (next_ >= replies_.size()) {
      response.status = 500;
      return response;
    }
    response.status = 200;
    response.headers = {{"content-type", "application/json"}};
    response.body = replies_[next_++];
    return response;
  }

  /// The URLs asked so far, in order.
  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::vector<std::string> replies_;
  mutable std::size_t next_ = 0;
  mutable std::vector<std::string> asked_;
  mutable std::mutex mutex_;
};

}  // namespace qx::fuzz
