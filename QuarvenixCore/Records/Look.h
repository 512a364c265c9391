#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Records/Origin.h"
#include "Records/PricePath.h"

namespace qx {

struct PreTradeCheck;

/// A token the trader looked at before a possible buy: when, how it was seen, what was
/// known of it then, which rules said no, and where it came to the trader's attention.
struct Look {
  /// How the trader came to look at the token. Raw values are the case names.
  enum class Source { browser, copied, menuBar, shortcut, phone };

  std::string id{};
  AssetID asset{};
  Date at{};
  std::vector<Source> sources{};
  std::optional<std::string> symbol{};
  /// Market cap in USD at the time of the look.
  std::optional<double> capAtLook{};
  /// Ids of the adopted rules whose line said no.
  std::vector<std::string> ruleSaidNo{};
  /// Price samples around the look; none until priced.
  std::optional<std::vector<PricePath::Sample>> samples{};
  /// Why no samples could be had, in a sentence for the trader.
  std::optional<std::string> unpriceable{};
  std::optional<Origin> origin{};

  Look() = default;
  /// A look as the trader makes it: `source`, when known, is its one source; it is not
  /// priced yet.
  Look(std::string id, AssetID asset, Date at, std::optional<Source> source, std::optional<std::string> symbol,
       std::optional<double> capAtLook, std::vector<std::string> ruleSaidNo, std::optional<Origin> origin);

  /// The ids of the rules whose lines in `check` say no, in line order (a line that says
  /// wait does not count).
  static std::vector<std::string> saidNo(const PreTradeCheck& check);

  bool operator==(const Look&) const = default;
};

/// A look read where its parts are kept rather than copied out of them: its id, token, time
/// and origin (none for a look without one), as the tries given up and the trips' origins
/// read a look. What it points into must outlive it.
struct LookRead {
  std::string_view id{};
  const AssetID* asset = nullptr;
  Date at{};
  const Origin* origin = nullptr;

  /// The parts of `look`, in place.
  static LookRead of(const Look& look) {
    return {look.id, &look.asset, look.at, look.origin ? &*look.origin : nullptr};
  }
  /// The parts of every look, in place and in their order.
  static std::vector<LookRead> of(const std::vector<Look>& looks) {
    std::vector<LookRead> reads;
    reads.reserve(looks.size());
    for (const Look& look : looks) reads.push_back(of(look));
    return reads;
  }
};

std::string_view toString(Look::Source source);
std::optional<Look::Source> lookSourceFromString(std::string_view text);

/// Keys are the field names; absent optionals are left out and read as absent when missing
/// or null; "id", "asset", "at", "sources" and "ruleSaidNo" are required. Dates (also of
/// the samples) in the current DateForm: the settings count from 2001, the looks file from
/// 1970. Encoding throws EncodingError for a number that is not finite (it has no JSON form).
void to_json(nlohmann::json& j, const Look& look);
void from_json(const nlohmann::json& j, Look& look);

}  // namespace qx
