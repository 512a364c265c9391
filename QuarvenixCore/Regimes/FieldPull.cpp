/*
 * Turns field questions into text parameters for one Dune query, runs them one after another and
 * folds the returned rows into a price series per token. Parameters for the whole list are built
 * and checked first, so a bad question throws before anything runs. The rows of each execution are
 * then filtered, grouped by token, thinned and sorted, and the resulting list is filed under the
 * question's type. No state is kept between calls.
 */
#include "Regimes/FieldPull.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <nlohmann/json.hpp>


namespace qx::Field {
namespace {

using nlohmann::json;

// As a double, 2^63 is exact, while the largest int64 is not. That is why the upper bound is
// refused with >= and the lower one, -2^63, itself a valid int64, only below it.
constexpr double kPullInt64Edge = 9'223'372'036'854'775'808.0;  // 2^63
constexpr std::size_t kSeedLength = 64;

// Cuts toward zero and prints plain digits with no exponent: 12.9 gives "12". The check has to
// come before the cast, because converting NaN or an out-of-range double to an integer is
// undefined behaviour.
std::string wholeText(double value, const Ask& ask, std::string_view what) {
  if (!std::isfinite(value) || value >= kPullInt64Edge || value < -kPullInt64Edge) {
    throw AskError("The question of type " + ask.type + " has a " + std::string(what) +
                   " that is not a whole number Dune can take.");
  }
  return std::to_string(static_cast<std::int64_t>(std::trunc(value)));
}

// Compares against fixed character ranges instead of std::isalnum, so the locale has no influence
// and quotes, spaces and commas are refused. The length is counted in bytes.
bool isSeedText(const std::string& seed) {
  if (seed.empty() || seed.size() > kSeedLength) return false;
  return std::all_of(seed.begin(), seed.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == ':';
  });
}

// Each point is a pair of offset in seconds and price. Points stay in row order until thinned
// sorts them.
struct TokenGroup {
  std::string token{};
  Date at{};
  std::vector<std::vector<double>> points{};
};

/// The group's entry, thinned evenly to at most 121 points; none under two points.
std::optional<Entry> thinned(TokenGroup group) {
  auto& points = group.points;
  // Every observation from before the buy has offset 0, so ties are normal; the stable sort leaves
  // them in row order.
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
  if (points.size() < 2) return std::nullopt;
  // This is a division rounded up: 120 points give step 1 and all stay, 121 give step 2 and leave
  // 61.
  const std::size_t step = std::max<std::size_t>(1, (points.size() + thinnedPoints - 1) / thinnedPoints);
  Entry entry{std::move(group.token), group.at, {}};
  for (std::size_t i = 0; i < points.size(); i += step) entry.points.push_back(points[i]);
  // The step can jump over the end of the series. With 240 points and step 2 the loop ends at
  // index 238, and index 239 is added as the 121st point. The comparison is by value, so an
  // identical last point is not added twice.
  if (entry.points.back() != points.back()) entry.points.push_back(points.back());
  return entry;
}

}  // namespace

std::optional<Network::Family> chainFamily(std::string_view chain) {
  for (const Network& network : Network::all()) {
    if (duneChain(network) == chain) return network.family();
  }
  return std::nullopt;
}

std::map<std::string, std::string> parameters(const Ask& ask, const std::string& seed) {
  if (!isDuneChain(ask.chain)) {
    throw AskError("The question of type " + ask.type + " names a chain Dune does not know.");
  }
  if (!isSeedText(seed)) {
    throw AskError("The seed of a field study must be 1 to 64 letters, digits, \".\", \"_\", \"-\" or \":\".");
  }
  // Windows 100.7 to 200 and 300 to 400 become "100-200,300-400"; no windows give an empty text.
  std::string windows;
  for (const Window& window : ask.windows) {
    if (!windows.empty()) windows += ',';
    windows += wholeText(window.from, ask, "window start") + "-" + wholeText(window.to, ask, "window end");
  }
  // An absent bound still sends its key with an empty text, so the query receives the same nine
  // names each time.
  const auto optionalWhole = [&](const std::optional<double>& value, std::string_view what) {
    return value ? wholeText(*value, ask, what) : std::string();
  };
  const auto optionalInteger = [](const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string();
  };
  return {{"chain", ask.chain},
          {"windows", std::move(windows)},
          {"age_min", optionalWhole(ask.ageMin, "least token age")},
          {"age_max", optionalWhole(ask.ageMax, "greatest token age")},
          {"line_min", optionalInteger(ask.lineMin)},
          {"line_max", optionalInteger(ask.lineMax)},
          {"horizon", wholeText(ask.horizon, ask, "horizon")},
          {"per_type", std::to_string(maxEntries)},
          {"seed", seed}};
}

std::vector<Entry> entries(const std::vector<json>& rows, double horizon, std::optional<Network::Family> family) {
  // 1–4. One group per token, opened with the entry time of its first kept row.
  std::vector<TokenGroup> groups;
  std::unordered_map<std::string, std::size_t> byToken;
  for (const json& row : rows) {
    if (!row.is_object()) continue;
    const auto token = row.find("token");
    if (token == row.end() || !token->is_string()) continue;
    const auto& text = token->get_ref<const std::string&>();
    if (family && !Network::accepts(*family, text)) continue;
    const auto entryT = Dune::cellNumber(row, "entry_t");
    const auto t = Dune::cellNumber(row, "t");
    const auto price = Dune::cellNumber(row, "price");
    if (!entryT || !t || !price) continue;
    if (!std::isfinite(*entryT) || !std::isfinite(*t) || !std::isfinite(*price) || !(*price > 0)) continue;
    // With a buy at 1000 and a horizon of 600, times from 940 to 1600 pass, both ends included.
    // The next line lifts 940 to offset 0.
    if (!(*t >= *entryT - earlyObservation) || !(*t - *entryT <= horizon)) continue;
    const double offset = std::max(0.0, *t - *entryT);
    // The stored index is the place the new group is about to take, so the push must directly
    // follow a successful insert. Indices stay valid when the vector grows, which pointers into it
    // would not.
    auto [slot, added] = byToken.try_emplace(text, groups.size());
    if (added) groups.push_back(TokenGroup{text, *entryT, {}});
    groups[slot->second].points.push_back({offset, *price});
  }
  // 5–6.
  std::vector<Entry> out;
  for (auto& group : groups) {
    if (auto entry = thinned(std::move(group))) out.push_back(std::move(*entry));
  }
  std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
    return a.at != b.at ? a.at < b.at : a.token < b.token;
  });
  return out;
}

File pull(const std::vector<Ask>& asks, std::vector<std::string> wallets, const Dune& dune, std::int64_t query,
          const std::string& seed, double poll, Date now, const PullProgress& progress, const Dune::Bounds& bounds) {
  // Every question is checked before Dune is paid for the first execution.
  std::vector<json> sent;
  sent.reserve(asks.size());
  for (const Ask& ask : asks) {
    json object = json::object();
    // The returned map lives until the loop ends, so its values can be moved out.
    for (auto& [key, value] : parameters(ask, seed)) object[key] = std::move(value);
    sent.push_back(std::move(object));
  }
  std::map<std::string, std::vector<Entry>> found;
  for (std::size_t i = 0; i < asks.size(); ++i) {
    const Ask& ask = asks[i];
    const std::string execution = dune.execute(query, sent[i], "medium", bounds);
    const auto result = dune.rows(execution, poll, false, bounds);
    auto list = entries(result.rows, ask.horizon, chainFamily(ask.chain));
    // The count is read before the list is moved away, since the progress line still needs it.
    const std::size_t tokens = list.size();
    found[ask.type] = std::move(list);
    if (progress) {
      progress("Type " + ask.type + ": " + std::to_string(result.rows.size()) + " rows, " + std::to_string(tokens) +
               " tokens");
    }
  }
  return File(std::move(wallets), now, asks, std::move(found));
}

}  // namespace qx::Field
