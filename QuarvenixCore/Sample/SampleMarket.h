#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Clock.h"
#include "Foundation/Http.h"
#include "Prices/DexScreener.h"
#include "Sample/Sample.h"

namespace qx {

/// The made-up market of one sample: an HTTP transport that never leaves the process. It
/// answers DexScreener's token-pairs request ("/tokens/v1/<network id>/<addresses>") with
/// pairs made up from its own sample and fails every other request as if the machine were
/// offline. Each transport keeps the sample it was made with, so two sample reviews never
/// answer from each other's samples. Safe to use from many threads.
class SampleMarket final : public HttpClient {
 public:
  /// The most request URLs `asked` keeps; older ones are dropped first.
  static constexpr std::size_t kAskedKept = 256;
  /// The liquidity every made-up pair reports, in USD.
  static constexpr int kLiquidityUSD = 50'000;

  /// `dexScreenerOrigin` is the token-information reader's setting: only requests to its
  /// host are answered. `clock` gives the moment whose prices the pairs carry.
  explicit SampleMarket(std::shared_ptr<const Sample> sample,
                        std::string dexScreenerOrigin = std::string(DexScreener::kDefaultOrigin),
                        const Clock& clock = Clock::system());

  /// The made-up reply (no header fields), or TransportError(notConnectedToInternet) for a
  /// request the market does not answer; TransportError(cancelled) once `stop` is set.
  HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) const override;

  /// The newest request URLs that reached the transport, oldest first (at most
  /// `kAskedKept`): what a review of the sample asked for.
  std::vector<std::string> asked() const;

  const Sample& sample() const { return *sample_; }

  /// The router: status and body for a URL, none when the request gets no answer.
  static std::optional<std::pair<long, std::string>> reply(std::string_view url, const Sample& sample,
                                                           std::string_view host, Date now);
  /// Appends one made-up pair of the address as the request wrote it, as JSON text; false,
  /// with nothing appended, when the sample does not know the token. Throws
  /// nlohmann::json::exception for text that is not UTF-8.
  static bool writePair(std::string& out, std::string_view address, const Network& network, const Sample& sample,
                        Date now);
  /// The host of an http(s) URL as written; empty when it has none.
  static std::string hostOf(std::string_view url);

 private:
  std::shared_ptr<const Sample> sample_;
  std::string host_;
  const Clock* clock_;

  mutable std::mutex mutex_;
  mutable std::deque<std::string> asked_;
};

}  // namespace qx
