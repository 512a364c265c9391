// Built-in rules said in the rule language, so that the trader reads a suggested or adopted
// rule in the same words as the rules file and can copy it there.

#include "Rules/BuiltInRuleText.h"

namespace qx {
namespace {

using Expr = RuleProgram::Expr;
using Action = RuleProgram::Action;
using Op = RuleProgram::Op;
using Unit = RuleProgram::Literal::Unit;
using Event = RuleProgram::Event;

// The number is stored beside its unit as given, with no conversion here, so a caller must pass a
// value already in that unit, such as a window in seconds with `Unit::seconds`.
RuleProgram::ExprPtr test(Fact fact, Op op, double value, Unit unit) {
  return Expr::test(fact, op, RuleProgram::Literal{value, unit});
}
// Serves the facts that need no setting of their own. A fact that carries one, such as
// `Fact::sessionTrades(gap)`, is built by the caller and goes to the overload above.
RuleProgram::ExprPtr test(Fact::Case fact, Op op, double value, Unit unit) { return test(Fact::plain(fact), op, value, unit); }

/// A count setting as a literal; counts are whole numbers, which a double holds exactly up
/// to 2^53 and close enough beyond.
double countValue(std::int64_t value) { return static_cast<double>(value); }

/// The weekday number 1 (Sunday) to 7 (Saturday) of a stored day, which wraps by 7 as the
/// rule's setting text does; 0 is Saturday.
double weekdayOf(std::int64_t day) {
  // In C++ the remainder takes the sign of the dividend, so one `%` would leave negative days
  // below zero. Adding 7 and taking the remainder again brings every day into 0 to 6: -1 gives -1,
  // then 6; 8 gives 1, then 8, then 1.
  const std::int64_t rest = ((day % 7) + 7) % 7;
  // Days 7, 14 and 0 all leave 0, which has no place in the 1 to 7 numbering and so is written as
  // 7.
  return static_cast<double>(rest == 0 ? 7 : rest);
}

/// hour < 4 for the first block, hour >= 20 for the last, both ends for the others.
RuleProgram::ExprPtr tradingHoursTest(std::int64_t block) {
  // Blocks are four hours long and counted from midnight, so the first would start at hour 0 and
  // needs no lower bound.
  if (block == 0) return test(Fact::Case::hour, Op::lt, 4, Unit::number);
  if (block == 5) return test(Fact::Case::hour, Op::ge, 20, Unit::number);
  // Reached for the blocks between the first and the last. Block 2 starts at 4 * 2 = 8 and reads
  // as hour >= 8 and hour < 12; the open upper end leaves hour 12 to block 3, so neighbouring
  // blocks never overlap.
  const double start = 4.0 * static_cast<double>(block);
  return Expr::conjunction(test(Fact::Case::hour, Op::ge, start, Unit::number),
                           test(Fact::Case::hour, Op::lt, start + 4, Unit::number));
}

// The parts of one rule that depend on its kind; the name and the network are added by the
// callers. A null condition means the action is tied to the event alone, as for a time stop, which
// goes with every buy.
struct Said {
  Event event = Event::buy;
  RuleProgram::ExprPtr condition{};
  Action action{};
};

// Both public functions take their parts from here, which keeps the text and the program of a rule
// in agreement. A kind without a branch still compiles and ends in the last `else` as none, so a
// new kind stays unsaid until it is given a branch.
std::optional<Said> said(const RuleSpec& spec) {
  using C = Fact::Case;
  // The return type is spelled out because `std::visit` needs one type for all kinds, while the
  // branches return either a `Said` or `std::nullopt`.
  return std::visit(
      [](const auto& s) -> std::optional<Said> {
        using Kind = std::decay_t<decltype(s)>;
        // Conditions describe when the action strikes, not when a buy is fine. Losses are held as
        // positive settings and negated here: a daily stop of 100 becomes day low <= -100, and a
        // price stop of 0.2 sells at -0.2, while a take profit keeps its sign. The choice of
        // operator settles the boundary: with a token limit of 3 the third loss already skips the
        // next buy, but fees exactly equal to the cap still pass.
        if constexpr (std::is_same_v<Kind, RuleSpec::TimeStop>) return Said{Event::buy, nullptr, Action::sellAfter(s.limit)};
        else if constexpr (std::is_same_v<Kind, RuleSpec::PriceStop>) return Said{Event::buy, nullptr, Action::sellAt(-s.stop)};
        else if constexpr (std::is_same_v<Kind, RuleSpec::Cooldown>) return Said{Event::buy, test(C::sinceLoss, Op::le, s.window, Unit::seconds), Action::skip()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::TokenLimit>) return Said{Event::buy, test(C::tokenLossesToday, Op::ge, countValue(s.losses), Unit::number), Action::skip()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::DailyStop>) return Said{Event::buy, test(C::dayLow, Op::le, -s.limit, Unit::usd), Action::stop()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::FeeCap>) return Said{Event::buy, test(C::tradeFees, Op::gt, s.cap, Unit::usd), Action::skip()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::SizeCap>) return Said{Event::buy, nullptr, Action::sizeMax(s.cap)};
        else if constexpr (std::is_same_v<Kind, RuleSpec::SizeAfterLoss>)
          return Said{Event::buy,
                      Expr::conjunction(test(C::sinceLoss, Op::le, s.window, Unit::seconds), test(C::tradeSize, Op::ge, s.minSize, Unit::usd)),
                      Action::sizeMax(s.cap)};
        else if constexpr (std::is_same_v<Kind, RuleSpec::EntryFilter>) return Said{Event::buy, test(C::tokenRunup, Op::ge, s.runUp, Unit::fraction), Action::skip()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::TradingHours>) return Said{Event::buy, tradingHoursTest(s.block), Action::stop()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::TokenAge>) return Said{Event::buy, test(C::tokenAge, Op::lt, s.minAge, Unit::seconds), Action::skip()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::Weekday>) return Said{Event::buy, test(C::weekday, Op::eq, weekdayOf(s.day), Unit::weekday), Action::stop()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::TakeProfit>) return Said{Event::buy, nullptr, Action::sellAt(s.target)};
        else if constexpr (std::is_same_v<Kind, RuleSpec::TrailingStop>) return Said{Event::buy, nullptr, Action::trail(s.trail, s.arm)};
        else if constexpr (std::is_same_v<Kind, RuleSpec::SessionTrades>)
          return Said{Event::buy, test(Fact::sessionTrades(s.gap), Op::ge, countValue(s.max), Unit::number), Action::stop()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::SessionLength>)
          return Said{Event::buy, test(Fact::sessionLength(s.gap), Op::gt, s.limit, Unit::seconds), Action::stop()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::ProfitLock>) return Said{Event::buy, test(C::dayHigh, Op::ge, s.after, Unit::usd), Action::stop()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::TokenWait>) return Said{Event::buy, test(C::tokenSinceLoss, Op::le, s.window, Unit::seconds), Action::skip()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::OpenLimit>) return Said{Event::buy, test(C::openCount, Op::ge, countValue(s.positions), Unit::number), Action::skip()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::CapLimit>) return Said{Event::buy, test(C::tokenCap, Op::lt, s.min, Unit::usd), Action::skip()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::LineLimit>) return Said{Event::buy, test(C::lineRank, Op::ge, countValue(s.max), Unit::number), Action::skip()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::ReloadWait>) return Said{Event::deposit, test(C::sinceStop, Op::lt, s.window, Unit::seconds), Action::block()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::TryLimit>) return Said{Event::buy, test(C::buyTries, Op::ge, countValue(s.tries), Unit::number), Action::skip()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::KnownSeller>) return Said{Event::buy, test(C::tokenLinks, Op::ge, countValue(s.links), Unit::number), Action::skip()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::ChainLimit>)
          return Said{Event::buy,
                      Expr::conjunction(test(C::chainHops, Op::ge, countValue(s.hops), Unit::number), test(C::chainPnL, Op::lt, 0, Unit::usd)),
                      Action::skip()};
        else if constexpr (std::is_same_v<Kind, RuleSpec::DriftCap>) return Said{Event::buy, test(C::stateDrift, Op::gt, s.above, Unit::number), Action::sizeScale(s.scale)};
        // holdRule, reviewOld, addToLoser, roomLeft, buyAgain, sourceMute, allowance and a
        // written rule, which has its own text.
        else return std::nullopt;
      },
      spec.value);
}

}  // namespace

std::optional<std::string> BuiltInRuleText::programText(const RuleSpec& spec,
                                                        const std::optional<Network>& network) {
  auto words = said(spec);
  if (!words) return std::nullopt;
  // A personal rule drops the network even when the caller passes one. The name, network and parts
  // must stay the same as those `program` hands to `make`, or the two forms of a rule would
  // differ.
  return RuleProgram::canonicalText(spec.name(), spec.isPersonal() ? std::nullopt : network, words->event,
                                    words->condition, words->action);
}

// Takes the same path as `programText` but hands the parts to `make` without writing text first.
// The condition can be moved because `words` is local and its condition is not read again.
std::optional<RuleProgram> BuiltInRuleText::program(const RuleSpec& spec, const std::optional<Network>& network) {
  auto words = said(spec);
  if (!words) return std::nullopt;
  // Made from the same parts, the program reads its canonical text back, as reading that
  // text would.
  return RuleProgram::make(spec.name(), spec.isPersonal() ? std::nullopt : network, words->event,
                           std::move(words->condition), words->action);
}

}  // namespace qx
