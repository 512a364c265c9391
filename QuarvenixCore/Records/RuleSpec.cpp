/*
 * Turns a trading rule into JSON and back, into a hash, and into the short texts that describe it.
 * A compile-time table pairs the built-in kinds with their case names and settings; encoding,
 * decoding, equality and hashing all walk that table, so they agree on what a rule consists of.
 * Written rules (RuleProgram) stand outside the table and take a branch of their own wherever it
 * is used. Code that starts from a case number or a JSON key finds the matching type with
 * eachKind, while code that already holds a rule uses std::visit or a switch over kind(). Nested
 * buyAgain rules make encoding, decoding, comparing and hashing recursive, and decoding counts the
 * depth.
 */
#include "Records/RuleSpec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <functional>
#include <nlohmann/json.hpp>
#include <tuple>

#include "Foundation/Calendar.h"
#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Foundation/NumberText.h"

namespace qx {
namespace {

using Json = nlohmann::json;

// MARK: The settings of each kind

template <typename Owner, typename Member>
struct SettingField {
  // The JSON key of the setting inside the kind's payload. Changing one makes rules stored under
  // the old key unreadable.
  std::string_view name;
  // Which member of the settings record to read or write, applied as `settings.*field.member`; its
  // type picks the encodeField, decodeField or feed overload.
  Member Owner::*member;
};
// Deduces both template arguments from the member pointer, so the table lines can say
// SettingField{"limit", &…} without naming types.
template <typename Owner, typename Member>
SettingField(std::string_view, Member Owner::*) -> SettingField<Owner, Member>;

/// Each built-in kind's case name and its settings in their stored order.
template <typename Kind>
struct Settings;

// The settings arrive as __VA_ARGS__ because braces do not shield commas from the preprocessor:
// SettingField{"limit", &…} is already split into two macro arguments, and the variadic part joins
// them again.
#define QX_SETTINGS(Kind, caseName, ...)                                  \
  template <>                                                            \
  struct Settings<RuleSpec::Kind> {                                      \
    static constexpr std::string_view name = caseName;                   \
    static constexpr auto fields = std::tuple{__VA_ARGS__};              \
  };

// A member left out of its line here would still compile, but would be neither stored, read,
// compared nor hashed. A kind with no line at all fails to compile, since the primary Settings
// template is only declared. The order of the fields is also the order in which they are hashed
// and decoded.
QX_SETTINGS(TimeStop, "timeStop", SettingField{"limit", &RuleSpec::TimeStop::limit})
QX_SETTINGS(PriceStop, "priceStop", SettingField{"stop", &RuleSpec::PriceStop::stop})
QX_SETTINGS(Cooldown, "cooldown", SettingField{"window", &RuleSpec::Cooldown::window})
QX_SETTINGS(TokenLimit, "tokenLimit", SettingField{"losses", &RuleSpec::TokenLimit::losses})
QX_SETTINGS(DailyStop, "dailyStop", SettingField{"limit", &RuleSpec::DailyStop::limit})
QX_SETTINGS(FeeCap, "feeCap", SettingField{"cap", &RuleSpec::FeeCap::cap})
QX_SETTINGS(SizeCap, "sizeCap", SettingField{"above", &RuleSpec::SizeCap::above}, SettingField{"cap", &RuleSpec::SizeCap::cap})
QX_SETTINGS(SizeAfterLoss, "sizeAfterLoss", SettingField{"minSize", &RuleSpec::SizeAfterLoss::minSize},
            SettingField{"cap", &RuleSpec::SizeAfterLoss::cap}, SettingField{"window", &RuleSpec::SizeAfterLoss::window})
QX_SETTINGS(EntryFilter, "entryFilter", SettingField{"runUp", &RuleSpec::EntryFilter::runUp})
QX_SETTINGS(TradingHours, "tradingHours", SettingField{"block", &RuleSpec::TradingHours::block})
QX_SETTINGS(TokenAge, "tokenAge", SettingField{"minAge", &RuleSpec::TokenAge::minAge})
QX_SETTINGS(Weekday, "weekday", SettingField{"day", &RuleSpec::Weekday::day})
QX_SETTINGS(HoldRule, "holdRule", SettingField{"minHold", &RuleSpec::HoldRule::minHold})
QX_SETTINGS(ReviewOld, "reviewOld", SettingField{"limit", &RuleSpec::ReviewOld::limit})
QX_SETTINGS(TakeProfit, "takeProfit", SettingField{"target", &RuleSpec::TakeProfit::target})
QX_SETTINGS(TrailingStop, "trailingStop", SettingField{"trail", &RuleSpec::TrailingStop::trail}, SettingField{"arm", &RuleSpec::TrailingStop::arm})
QX_SETTINGS(SessionTrades, "sessionTrades", SettingField{"max", &RuleSpec::SessionTrades::max}, SettingField{"gap", &RuleSpec::SessionTrades::gap})
QX_SETTINGS(SessionLength, "sessionLength", SettingField{"limit", &RuleSpec::SessionLength::limit}, SettingField{"gap", &RuleSpec::SessionLength::gap})
QX_SETTINGS(ProfitLock, "profitLock", SettingField{"after", &RuleSpec::ProfitLock::after})
QX_SETTINGS(AddToLoser, "addToLoser", SettingField{"drop", &RuleSpec::AddToLoser::drop})
QX_SETTINGS(TokenWait, "tokenWait", SettingField{"window", &RuleSpec::TokenWait::window})
QX_SETTINGS(OpenLimit, "openLimit", SettingField{"positions", &RuleSpec::OpenLimit::positions})
QX_SETTINGS(CapLimit, "capLimit", SettingField{"min", &RuleSpec::CapLimit::min})
QX_SETTINGS(LineLimit, "lineLimit", SettingField{"max", &RuleSpec::LineLimit::max})
QX_SETTINGS(ReloadWait, "reloadWait", SettingField{"window", &RuleSpec::ReloadWait::window}, SettingField{"loss", &RuleSpec::ReloadWait::loss})
QX_SETTINGS(RoomLeft, "roomLeft", SettingField{"share", &RuleSpec::RoomLeft::share})
QX_SETTINGS(TryLimit, "tryLimit", SettingField{"tries", &RuleSpec::TryLimit::tries})
QX_SETTINGS(BuyAgain, "buyAgain", SettingField{"rules", &RuleSpec::BuyAgain::rules})
QX_SETTINGS(SourceMute, "sourceMute", SettingField{"source", &RuleSpec::SourceMute::source}, SettingField{"name", &RuleSpec::SourceMute::name})
QX_SETTINGS(KnownSeller, "knownSeller", SettingField{"links", &RuleSpec::KnownSeller::links})
QX_SETTINGS(ChainLimit, "chainLimit", SettingField{"hops", &RuleSpec::ChainLimit::hops})
QX_SETTINGS(DriftCap, "driftCap", SettingField{"above", &RuleSpec::DriftCap::above}, SettingField{"scale", &RuleSpec::DriftCap::scale})
QX_SETTINGS(Allowance, "allowance", SettingField{"perDay", &RuleSpec::Allowance::perDay})

#undef QX_SETTINGS

/// Calls `visit` with the settings type of every case, in case order, until it returns true.
template <std::size_t I = 0, typename Visit>
bool eachKind(Visit&& visit) {
  if constexpr (I < std::variant_size_v<RuleSpec::Value>) {
    // The index travels as a tag type rather than a number, so the visitor can use it in constant
    // expressions such as std::variant_alternative_t.
    if (visit(std::in_place_index<I>)) return true;
    return eachKind<I + 1>(std::forward<Visit>(visit));
  }
  // No visitor claimed a type. Callers that keep their result in a captured variable then see its
  // initial value.
  return false;
}

// RuleProgram has no Settings entry, so its name is given here. The untaken branch is discarded,
// and Settings<RuleProgram> is never asked for.
template <typename Kind>
constexpr std::string_view caseName() {
  if constexpr (std::is_same_v<Kind, RuleProgram>) return "program";
  else return Settings<Kind>::name;
}

// MARK: JSON

void encodeSpec(Json& out, const RuleSpec& spec);
// Declared ahead because the list overloads of encodeField and decodeField call the spec
// functions, which in turn call those overloads. `depth` is the number of buyAgain lists around
// this rule, 0 for the outermost.
RuleSpec decodeSpec(const Json& json, int depth);

// One overload per type of setting, chosen by the member's type. A setting of a new type needs an
// overload here, in decodeField and in Hasher::feed.
void encodeField(Json& out, double value) { out = value; }
void encodeField(Json& out, std::int64_t value) { out = value; }
void encodeField(Json& out, const std::string& value) { out = value; }
void encodeField(Json& out, const std::vector<RuleSpec>& rules) {
  // Set to an array first, so an empty list is written as [] and not as null, which decodeField
  // would reject.
  out = Json::array();
  // emplace_back() appends a null element and returns a reference to it, so the nested rule is
  // built in place.
  for (const RuleSpec& rule : rules) encodeSpec(out.emplace_back(), rule);
}

// The scalar overloads take the depth without using it, so that decodeSpec can call all of them
// with the same arguments. `name` serves the error messages.
void decodeField(const Json& in, std::string_view name, int, double& value) { value = json_coding::toDouble(in, name); }
void decodeField(const Json& in, std::string_view name, int, std::int64_t& value) { value = json_coding::toInt(in, name); }
void decodeField(const Json& in, std::string_view name, int, std::string& value) { value = json_coding::toText(in, name); }
void decodeField(const Json& in, std::string_view name, int depth, std::vector<RuleSpec>& rules) {
  if (!in.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected to decode an array at \"" + std::string(name) + "\".");
  // With a limit of 32, a buyAgain rule at depth 31 still reads and its elements get depth 32. One
  // of those may be a price stop, but another buyAgain there is refused, even with an empty list.
  if (depth >= kMaxRuleNesting)
    throw DecodingError(DecodingError::Case::dataCorrupted, "Rules nest more than " + std::to_string(kMaxRuleNesting) + " levels deep.");
  rules.clear();
  for (const Json& element : in) rules.push_back(decodeSpec(element, depth + 1));
}

// Replaces whatever `out` held with an object of a single member. A price stop of 0.15 becomes
// {"priceStop": {"stop": 0.15}}.
void encodeSpec(Json& out, const RuleSpec& spec) {
  std::visit(
      [&](const auto& settings) {
        using Kind = std::decay_t<decltype(settings)>;
        Json payload = Json::object();
        if constexpr (std::is_same_v<Kind, RuleProgram>) {
          // A written rule is stored as its source text alone; decodeSpec parses that text again
          // with RuleProgram::read.
          payload["_0"] = settings.text();
        } else {
          // The comma fold calls encodeField once per table entry, from left to right; operator[]
          // creates the member that each call then fills.
          std::apply([&](const auto&... field) { (encodeField(payload[std::string(field.name)], settings.*field.member), ...); },
                     Settings<Kind>::fields);
        }
        out = Json::object();
        out[std::string(caseName<Kind>())] = std::move(payload);
      },
      spec.value);
}

RuleSpec decodeSpec(const Json& json, int depth) {
  json_coding::requireObject(json, "spec");
  std::optional<RuleSpec::Case> found;
  int count = 0;
  // Counts the keys that name a case and skips the rest. {"note": 1, "feeCap": {"cap": 2}} reads
  // as a fee cap, while {} gives 0 and an object with both "feeCap" and "cooldown" gives 2, and
  // both of those fail.
  for (const auto& item : json.items())
    if (auto kind = ruleSpecCaseFromString(item.key())) {
      found = kind;
      ++count;
    }
  // Past this check `found` is set, so the dereferences below are valid.
  if (count != 1) throw DecodingError(DecodingError::Case::typeMismatch, "Invalid number of keys found, expected one.");
  const Json& payload = json.at(std::string(toString(*found)));
  json_coding::requireObject(payload, toString(*found));
  RuleSpec out;
  // Turns the run-time case number into a type: eachKind tries the indices in turn, and only the
  // matching one gets past the first line. The body is compiled for all the kinds, hence the `if
  // constexpr`.
  eachKind([&]<std::size_t I>(std::in_place_index_t<I>) {
    if (I != static_cast<std::size_t>(*found)) return false;
    using Kind = std::variant_alternative_t<I, RuleSpec::Value>;
    if constexpr (std::is_same_v<Kind, RuleProgram>) {
      out.value = RuleProgram::read(json_coding::text(payload, "_0"));
    } else {
      Kind settings;
      // Fields are read in table order, so with several bad settings the first one in that order
      // decides the error.
      std::apply([&](const auto&... field) { (decodeField(json_coding::member(payload, field.name), field.name, depth, settings.*field.member), ...); },
                 Settings<Kind>::fields);
      // Assigned only once all the settings have been read; the move spares a copy of nested rules
      // and strings.
      out.value = std::move(settings);
    }
    return true;
  });
  return out;
}

// MARK: Hashing

struct Hasher {
  // The running hash. Each fed value is folded into it, so the result depends on the order of
  // feeding as well as on the values.
  std::size_t state = 0;
  void mix(std::size_t value) { state ^= value + 0x9e3779b97f4a7c15ULL + (state << 6) + (state >> 2); }
  // 0 and -0 compare equal but differ in their bits, so both are hashed as 0.0; otherwise two
  // equal rules could have different hashes. Other values are hashed by their bit pattern.
  void feed(double value) { mix(std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value))); }
  void feed(std::int64_t value) { mix(std::hash<std::int64_t>{}(value)); }
  void feed(const std::string& value) { mix(std::hash<std::string>{}(value)); }
  void feed(const std::vector<RuleSpec>& rules) {
    // The length goes in first, so an empty list still changes the state.
    mix(rules.size());
    // Hashes nested rules through the public std::hash, which starts a fresh Hasher for each and
    // comes back here for a buyAgain inside a buyAgain.
    for (const RuleSpec& rule : rules) mix(std::hash<RuleSpec>{}(rule));
  }
};

// MARK: Texts

std::string count(std::string_view key, std::int64_t value) {
  // The keys are the fixed English texts below; the count is only ever a value.
  if (key == "losses")
    return Inflection::inflected("^[%lld loss](inflect: true)",
                                 {value});  // Translator: A rule's setting: losses on one token in a day
  if (key == "positions")
    return Inflection::inflected("^[%lld position](inflect: true)",
                                 {value});  // Translator: A rule's setting: positions open at the same time
  if (key == "transactions")
    return Inflection::inflected("^[%lld transaction](inflect: true)",
                                 {value});  // Translator: A rule's setting: transactions on a token before the buy
  if (key == "tries")
    return Inflection::inflected(
        "^[%lld try](inflect: true)",
        {value});  // Translator: A rule's setting: buys of one token that the chain did not complete
  if (key == "tokens")
    return Inflection::inflected(
        "^[%lld losing token](inflect: true)",
        {value});  // Translator: A rule's setting: earlier losing tokens beside a token's creator
  // Reached by the key "trades", and by any key not matched above, so a new kind of count needs
  // its own branch before this line. The session trade limit and the chain limit both use this
  // text.
  return Inflection::inflected(
      "^[%lld trade](inflect: true)",
      {value});  // Translator: A rule's setting: trades in a chain that passed the same money along
}

/// An hour of the trading-hours text, two digits as "%02d" writes them.
std::string hourText(std::int64_t hour) {
  // 8 gives "08" and 20 gives "20". A negative hour gets no padding: -4 stays "-4".
  std::string digits = std::to_string(hour);
  return hour >= 0 && hour < 10 ? "0" + digits : digits;
}

// Block 2 reads 08:00–12:00, and block 5 reads 20:00–00:00 because the end hour 24 wraps to 0.
// Block 7 keeps its start as written and wraps its end, giving 28:00–08:00.
std::string tradingHours(std::int64_t block) {
  std::int64_t start = 0;
  // A block far outside 0 to 5 reads as written; its start hour is still shown without
  // overflowing, and the end hour wraps into 0 to 23.
  const std::string startText = __builtin_mul_overflow(block, 4, &start) ? rule_text::wholeText(4.0 * static_cast<double>(block)) : hourText(start);
  // C++ keeps the sign of the dividend in %, so 6 is added before the second remainder: -1 % 6 is
  // -1, which becomes 5. Reducing before multiplying also keeps the next line from overflowing.
  const std::int64_t endBlock = ((block % 6) + 6) % 6;
  const std::int64_t end = (4 * endBlock + 4) % 24;
  return startText + ":00\u2013" + hourText(end) + ":00";
}

std::string oneDecimal(double value) {
  // Room for the longest double in fixed notation: 309 digits before the point, plus a sign, the
  // point and one decimal.
  char buffer[400];
  // to_chars ignores the locale, so the decimal mark is a point in all languages. It writes no
  // terminator, which is why the string is built from both ends of the range.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  return error == std::errc{} ? std::string(buffer, end) : "nan";
}

}  // namespace

// The view refers to a string literal and stays valid for the whole run. A number outside the enum
// matches no index and gives an empty view.
std::string_view toString(RuleSpec::Case kind) {
  std::string_view name;
  eachKind([&]<std::size_t I>(std::in_place_index_t<I>) {
    if (I != static_cast<std::size_t>(kind)) return false;
    name = caseName<std::variant_alternative_t<I, RuleSpec::Value>>();
    return true;
  });
  return name;
}

// An exact, case-sensitive match against the case names, including "program"; "TimeStop" or an
// unknown name gives nullopt. decodeSpec relies on that to pass over foreign keys.
std::optional<RuleSpec::Case> ruleSpecCaseFromString(std::string_view text) {
  std::optional<RuleSpec::Case> found;
  eachKind([&]<std::size_t I>(std::in_place_index_t<I>) {
    if (caseName<std::variant_alternative_t<I, RuleSpec::Value>>() != text) return false;
    found = static_cast<RuleSpec::Case>(I);
    return true;
  });
  return found;
}

// A default rule holds the variant's first alternative, a time stop with a limit of 0, not an
// empty state.
RuleSpec::RuleSpec() = default;
RuleSpec::RuleSpec(const RuleSpec&) = default;
// noexcept lets std::vector<RuleSpec> move its elements when it grows; without it the vector would
// copy them, nested lists included.
RuleSpec::RuleSpec(RuleSpec&&) noexcept = default;
RuleSpec& RuleSpec::operator=(const RuleSpec&) = default;
RuleSpec& RuleSpec::operator=(RuleSpec&&) noexcept = default;
RuleSpec::~RuleSpec() = default;

bool operator==(const RuleSpec& a, const RuleSpec& b) {
  // Has to come before the visit: with equal indices, the std::get below cannot throw for a wrong
  // alternative.
  if (a.value.index() != b.value.index()) return false;
  return std::visit(
      [&](const auto& left) {
        using Kind = std::decay_t<decltype(left)>;
        // Lookup by type works because no type occurs twice in the variant.
        const Kind& right = std::get<Kind>(b.value);
        if constexpr (std::is_same_v<Kind, RuleProgram>) {
          return left == right;
        } else {
          // Reals compare as numbers: 0 equals -0 and NaN equals nothing.
          return std::apply([&](const auto&... field) { return ((left.*field.member == right.*field.member) && ...); },
                            Settings<Kind>::fields);
        }
      },
      a.value);
}

// The shown name, the case name and key() are three separate vocabularies: the case reviewOld is
// shown as "Position age" and has the key "stale". The switch has no default, so a compiler that
// checks enum switches can point out a case that was forgotten.
std::string RuleSpec::name() const {
  using enum Case;
  switch (kind()) {
    // Translator (cases up to reloadWait): Rule name
    case timeStop: return L10n("Time stop");
    case priceStop: return L10n("Price stop");
    case cooldown: return L10n("Cooldown");
    case tokenLimit: return L10n("Token limit");
    case dailyStop: return L10n("Daily stop");
    case feeCap: return L10n("Fee cap");
    case sizeCap: return L10n("Size cap");
    case sizeAfterLoss: return L10n("Size after a loss");
    case entryFilter: return L10n("Entry filter");
    case tradingHours: return L10n("Trading hours");
    case tokenAge: return L10n("Token age");
    case weekday: return L10n("Trading days");
    case holdRule: return L10n("Hold rule");
    case reviewOld: return L10n("Position age");
    case takeProfit: return L10n("Profit target");
    case trailingStop: return L10n("Trailing stop");
    case sessionTrades: return L10n("Trade limit");
    case sessionLength: return L10n("Session length");
    case profitLock: return L10n("Profit lock");
    case addToLoser: return L10n("Add limit");
    case tokenWait: return L10n("Token wait");
    case openLimit: return L10n("Open limit");
    case capLimit: return L10n("Market cap");
    case lineLimit: return L10n("Place in line");
    case reloadWait: return L10n("Reload wait");
    // Translator: Rule name: sell when the wallets that bought beside you have sold
    case roomLeft: return L10n("Room");
    // Translator: Rule name: stop after a number of buys that the chain did not complete
    case tryLimit: return L10n("Try limit");
    // Translator: Rule name: sell a position that your rules would not let you buy at this time
    case buyAgain: return L10n("Buy again");
    // Translator: Rule name: do not buy tokens from one source, such as a chat or an account
    case sourceMute: return L10n("Source");
    // Translator: Rule name: do not buy a token made or funded by wallets beside your losses
    case knownSeller: return L10n("Known sellers");
    // Translator: Rule name: do not buy again with the money of a run of trades that is down
    case chainLimit: return L10n("Chain limit");
    // Translator: Rule name: buy smaller when the trader's signs of haste and strain are high
    case driftCap: return L10n("Drift cap");
    // Translator: Rule name: a limit on the money that the vault sends each day
    case allowance: return L10n("Allowance");
    case program: return std::get<RuleProgram>(value).name();
  }
  // For a kind that matches no case; the compiler does not take the switch over an enum as
  // complete without it.
  return {};
}

// Built-in kinds are decided by the switch alone, and a new one counts as no entry rule until it
// is listed. Only a written rule leaves the switch and has its event, action and condition
// examined.
bool RuleSpec::isTokenEntry() const {
  using enum Case;
  switch (kind()) {
    case entryFilter: case tokenAge: case capLimit: case lineLimit: return true;
    case program: break;
    default: return false;
  }
  const RuleProgram& written = std::get<RuleProgram>(value);
  // The condition is tested for presence here, before its comparisons are collected below.
  if (written.isInert() || written.event() != RuleProgram::Event::buy ||
      written.action().kind != RuleProgram::Action::Kind::skip || !written.condition())
    return false;
  const auto comparisons = RuleProgram::Expr::comparisons(written.condition());
  // One comparison on another fact is enough to fail the rule, however the comparisons are
  // combined in the condition.
  return std::ranges::all_of(comparisons, [](const RuleProgram::Comparison& comparison) {
    return comparison.fact.isTokenEntry();
  });
}

std::string RuleSpec::key() const {
  // Indexed by case number, so the entries have to follow the order of Case: sizeAfterLoss is case
  // 7 and gets "tilt", tokenWait is case 20 and gets "rebuy". Nothing checks this at compile time,
  // so a kind added in the middle of Case needs its key at the same position here.
  static constexpr std::string_view keys[] = {
      "timestop", "pricestop", "cooldown", "tokenlimit", "dailystop", "fees", "bigsize", "tilt", "chase",
      "hours", "newtoken", "weekday", "flips", "stale", "takeprofit", "trailstop", "sessiontrades",
      "sessionlength", "profitlock", "adddown", "rebuy", "openlimit", "mcap", "line", "reload", "room",
      "tries", "again", "source", "sellers", "chain", "drift", "allowance",
  };
  // Has to come first: `program` is case 33, and the table ends at index 32.
  if (const auto* program = as<RuleProgram>()) return "own." + program->slug();
  return std::string(keys[value.index()]);
}

// The result is translated text meant for display; code that has to tell kinds apart can use
// kind() or key() instead.
std::string RuleSpec::group() const {
  using enum Case;
  switch (kind()) {
    // Translator (every built-in kind): Kind of rule
    case timeStop: case priceStop: case holdRule: case takeProfit: case trailingStop: case roomLeft: case buyAgain:
      return L10n("Exit");
    case dailyStop: case tradingHours: case weekday: case sessionTrades: case sessionLength: case profitLock:
      return L10n("Session");
    case feeCap: return L10n("Fees");
    case sizeCap: case sizeAfterLoss: case addToLoser: case driftCap: return L10n("Size");
    case reviewOld: return L10n("Position");
    case reloadWait: case allowance: return L10n("Money");
    case cooldown: case tokenLimit: case entryFilter: case tokenAge: case tokenWait: case openLimit: case capLimit:
    case lineLimit: case tryLimit: case sourceMute: case knownSeller: case chainLimit:
      return L10n("Entry");
    case program: {
      // Translator: Kind of rule: one for a type of trade
      if (std::get<RuleProgram>(value).isTyped()) return L10n("Trade type");
      // Translator: Kind of rule: one the trader wrote
      return L10n("Your rule");
    }
  }
  return {};
}

// The default makes a new built-in kind count as tied to a network until it is added to the list.
bool RuleSpec::isPersonal() const {
  using enum Case;
  switch (kind()) {
    case dailyStop: case tradingHours: case weekday: case sessionTrades: case sessionLength: case profitLock:
    case openLimit: case reloadWait: case sourceMute: case driftCap: case allowance:
      return true;
    // A written rule that names a network covers only the trades there; without one it covers the
    // account.
    case program: return !std::get<RuleProgram>(value).network().has_value();
    default: return false;
  }
}

// Kinds with several settings mostly show just one: a size cap shows `cap` but not `above`, a
// reload wait `window` but not `loss`, a session trade limit `max` but not `gap`. Two unequal
// rules can therefore have the same text.
std::string RuleSpec::setting() const {
  return std::visit(
      [](const auto& s) -> std::string {
        using Kind = std::decay_t<decltype(s)>;
        // Kinds are grouped by unit, not by member name: these three limits are seconds, while
        // DailyStop::limit is money and has a branch of its own further down.
        if constexpr (std::is_same_v<Kind, TimeStop> || std::is_same_v<Kind, ReviewOld> || std::is_same_v<Kind, SessionLength>) return Fmt::duration(s.limit);
        else if constexpr (std::is_same_v<Kind, Cooldown> || std::is_same_v<Kind, TokenWait> || std::is_same_v<Kind, ReloadWait>) return Fmt::duration(s.window);
        else if constexpr (std::is_same_v<Kind, TokenAge>) return Fmt::duration(s.minAge);
        else if constexpr (std::is_same_v<Kind, HoldRule>) return Fmt::duration(s.minHold);
        else if constexpr (std::is_same_v<Kind, PriceStop>) return Fmt::pct(s.stop);
        else if constexpr (std::is_same_v<Kind, EntryFilter>) return Fmt::pct(s.runUp);
        else if constexpr (std::is_same_v<Kind, TakeProfit>) return Fmt::pct(s.target);
        else if constexpr (std::is_same_v<Kind, AddToLoser>) return Fmt::pct(s.drop);
        else if constexpr (std::is_same_v<Kind, RoomLeft>) return Fmt::pct(s.share);
        else if constexpr (std::is_same_v<Kind, DailyStop>) return Fmt::usd(s.limit);
        else if constexpr (std::is_same_v<Kind, FeeCap> || std::is_same_v<Kind, SizeCap> || std::is_same_v<Kind, SizeAfterLoss>) return Fmt::usd(s.cap);
        else if constexpr (std::is_same_v<Kind, ProfitLock>) return Fmt::usd(s.after);
        else if constexpr (std::is_same_v<Kind, Allowance>) return Fmt::usd(s.perDay);
        else if constexpr (std::is_same_v<Kind, CapLimit>) return Fmt::cap(s.min);
        else if constexpr (std::is_same_v<Kind, TokenLimit>) return count("losses", s.losses);
        else if constexpr (std::is_same_v<Kind, SessionTrades>) return count("trades", s.max);
        else if constexpr (std::is_same_v<Kind, OpenLimit>) return count("positions", s.positions);
        else if constexpr (std::is_same_v<Kind, LineLimit>) return count("transactions", s.max);
        else if constexpr (std::is_same_v<Kind, TryLimit>) return count("tries", s.tries);
        else if constexpr (std::is_same_v<Kind, KnownSeller>) return count("tokens", s.links);
        else if constexpr (std::is_same_v<Kind, ChainLimit>) return count("trades", s.hops);
        else if constexpr (std::is_same_v<Kind, TradingHours>) return tradingHours(s.block);
        // Translator: A rule's setting: every such weekday, as in Mondays
        else if constexpr (std::is_same_v<Kind, Weekday>) return L10n("%@s", {Calendar::weekdayName(s.day % 7 - 1)});
        // Translator: A trailing stop's setting: 20% from the high
        else if constexpr (std::is_same_v<Kind, TrailingStop>) return L10n("%@ from the high", {Fmt::pct(s.trail)});
        // Translator: A rule's setting: the drift it starts at, then the share of the usual size
        else if constexpr (std::is_same_v<Kind, DriftCap>) return L10n("drift %@, %@", {oneDecimal(s.above), Fmt::pct(s.scale)});
        else if constexpr (std::is_same_v<Kind, BuyAgain>) {
          std::string names;
          // The separator is skipped while the text is still empty, so an entry filter and a token
          // age give "Entry filter, Token age". An empty list gives an empty text.
          for (const RuleSpec& rule : s.rules) names += (names.empty() ? "" : ", ") + rule.name();
          return names;
        } else if constexpr (std::is_same_v<Kind, SourceMute>) return s.name;
        else return s.setting();  // a written rule
      },
      value);
}

// Looks at the action alone; the program's event, condition and network do not carry over into the
// result.
std::optional<RuleSpec> RuleSpec::sellSpec(const RuleProgram& program) {
  const auto& action = program.action();
  switch (action.kind) {
    case RuleProgram::Action::Kind::sellAfter: return RuleSpec{TimeStop{action.value}};
    case RuleProgram::Action::Kind::sellAt:
      // The sign picks the kind and is then dropped, because a price stop stores its fall as a
      // positive fraction: -0.15 gives PriceStop{0.15}, and 0.5 gives TakeProfit{0.5}. Exactly 0
      // counts as a profit target.
      if (action.value < 0) return RuleSpec{PriceStop{-action.value}};
      return RuleSpec{TakeProfit{action.value}};
    // Filled by position: `value` becomes `trail`, the fall from the high, and `after` becomes
    // `arm`, the gain that must come first.
    case RuleProgram::Action::Kind::trail: return RuleSpec{TrailingStop{action.value, action.after}};
    // Other actions, such as skip, have no built-in sell rule that matches them.
    default: return std::nullopt;
  }
}

// The rule is encoded into a local value first, so `j` is not touched before the whole rule,
// nested ones included, has been built.
void to_json(nlohmann::json& j, const RuleSpec& spec) {
  Json built;
  encodeSpec(built, spec);
  json_coding::assignFinite(j, std::move(built));
}

// Starts the nesting count at 0. decodeSpec returns a new rule, so a failed read throws before the
// assignment and leaves `spec` as it was.
void from_json(const nlohmann::json& j, RuleSpec& spec) { spec = decodeSpec(j, 0); }

}  // namespace qx

// Keeps the rule that equal specs hash alike, since it feeds the same table fields that operator==
// compares. Hasher and Settings sit in an unnamed namespace inside qx, so this definition can
// reach them only from the same source file.
std::size_t std::hash<qx::RuleSpec>::operator()(const qx::RuleSpec& spec) const noexcept {
  qx::Hasher hasher;
  // The kind goes in first, so that a time stop and a cooldown of 60 seconds each, whose only
  // field has the same value, do not feed the same sequence.
  hasher.mix(spec.value.index());
  std::visit(
      [&](const auto& settings) {
        using Kind = std::decay_t<decltype(settings)>;
        if constexpr (std::is_same_v<Kind, qx::RuleProgram>) {
          // The text alone is fed, in line with written rules being equal by their text; feeding
          // anything else could give equal rules different hashes.
          hasher.feed(settings.text());
        } else {
          std::apply([&](const auto&... field) { (hasher.feed(settings.*field.member), ...); }, qx::Settings<Kind>::fields);
        }
      },
      spec.value);
  return hasher.state;
}
