// Reading rules text into written rules: the grammar of one rule, the checks a rule must
// pass, and the file around the rules.

#include "Records/RuleFile.h"

#include <algorithm>

#include "Foundation/L10n.h"
#include "Foundation/TextTrim.h"
#include "Foundation/UnicodeText.h"

namespace qx {
namespace {

/// "(" and "not" open at once in one condition.
constexpr int kMaxNesting = 12;

/// Keywords are ASCII, and so is every word token outside a session gap, so folding ASCII
/// case alone is exact.
bool isWord(const RuleToken* token, std::string_view keyword) {
  // A null token stands for the end of the rule and matches no keyword, so callers can pass
  // `current()` without checking it first.
  return token && token->kind == RuleToken::Kind::word && equalsIgnoringAsciiCase(token->text, keyword);
}

std::optional<RuleProgram::Op> opOf(std::string_view text) {
  using Op = RuleProgram::Op;
  for (Op op : {Op::le, Op::ge, Op::ne, Op::lt, Op::gt, Op::eq})
    if (toString(op) == text) return op;
  return std::nullopt;
}

// Splits at newlines and drops lines of no length: "a\n\nb" gives "a" and "b". The views point
// into `text`, so they last only as long as its characters do. A line of spaces is kept, as it has
// a length.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // Without a newline `end` is npos, and substr then takes the whole remainder as the last line.
    if (end != 0) lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string joinedLines(std::string_view text) {
  std::string out;
  for (std::string_view line : nonEmptyLines(text)) {
    if (!out.empty()) out += ' ';
    out += trimWhitespace(line);
  }
  return out;
}

/// The name on the first line that starts with "rule ", for a text that held no rule.
std::optional<std::string> nameFromText(std::string_view text) {
  for (std::string_view line : nonEmptyLines(text)) {
    const std::string_view trimmed = trimWhitespace(line);
    if (trimmed.starts_with("rule ")) return std::string(trimWhitespace(trimmed.substr(5)));
  }
  return std::nullopt;
}

// Declared ahead because the two call each other: this function runs a RuleFileReader for each
// rule, and the reader's `readBack` calls this function again. `verify` is what ends that circle.
RuleFile readText(std::string_view text, bool verify);

}  // namespace

/// Reads one rule from its tokens; the first token is the word "rule". Stops at the first
/// problem by throwing RuleProblemError.
class RuleFileReader {
 public:
  // Reads the tokens from `begin` up to but not including `end`, starting after the word "rule".
  // The range must hold at least that word, and the token vector must outlive the reader, which
  // keeps only a reference.
  RuleFileReader(const std::vector<RuleToken>& tokens, std::size_t begin, std::size_t end, bool verify)
      : tokens_(tokens), pos_(begin + 1), begin_(begin), end_(end), verify_(verify) {}

  RuleProgram parseRule() {
    const RuleToken& rule = tokens_[begin_];

    // The name is whatever stands on the rule's own line before "when". The line check ends the
    // name where "when" was forgotten or moved down; "when" itself may stand on a later line.
    std::vector<const RuleToken*> parts;
    while (current() && current()->line == rule.line && !isWord(current(), "when")) parts.push_back(&tokens_[pos_++]);
    std::optional<Network> network;
    // Only the last two parts can name a network, so an "on" further forward stays in the name.
    // Once "on" is second to last, the final part must be a known network: it is refused rather
    // than taken as a name. A lone "on" is too short for this and becomes the name.
    if (parts.size() >= 2 && lowercased(parts[parts.size() - 2]->text) == "on") {
      const RuleToken& id = *parts.back();
      network = Network::named(lowercased(id.text));
      if (!network) {
        std::string known;
        for (const Network& each : Network::all()) known += (known.empty() ? "" : ", ") + each.id();
        // Translator: the network as written, then the list of network ids
        fail(id, L10n("Vornacle doesn't recognize the network %@. Known networks: %@.", {id.text, known}));
      }
      parts.resize(parts.size() - 2);
    }
    std::string name;
    // Parts are joined by one space however far apart they stood. Nothing is left here for "rule"
    // alone, or when the network took both parts.
    for (const RuleToken* part : parts) name += (name.empty() ? "" : " ") + part->text;
    if (name.empty()) fail(current() ? *current() : rule, L10n("Add a name after rule."));

    if (!isWord(current(), "when")) failHere(L10n("Add when buy or when deposit after the rule name."));
    ++pos_;
    RuleProgram::Event event = RuleProgram::Event::buy;
    if (isWord(current(), "buy")) event = RuleProgram::Event::buy;
    else if (isWord(current(), "deposit")) event = RuleProgram::Event::deposit;
    else failHere(L10n("Use buy or deposit after when."));
    ++pos_;

    RuleProgram::ExprPtr condition;
    // The "and" after the event opens the whole condition, so "when buy and a or b" means a buy
    // where a or b holds, not "buy and a" or else b.
    if (isWord(current(), "and")) {
      ++pos_;
      condition = parseOr();
    }
    if (!isWord(current(), "then")) {
      // With no condition yet, both "and" and "then" could follow, so the message offers both.
      // After a condition only "then" is missing.
      if (!condition) failHere(L10n("Follow the event with \"and\" plus conditions, or \"then\" plus an action."));
      failHere(L10n("Add then and an action after the conditions."));
    }
    const RuleToken& then = *current();
    ++pos_;
    const RuleProgram::Action action = parseAction();
    // The range ends before the next "rule", so a token left here belongs to this rule and follows
    // a complete action.
    if (current())
      // Translator: %@ is a word of the rules file that follows a finished rule
      fail(*current(), L10n("Vornacle doesn't recognize %@ here. Start the next rule on a new line with rule.", {current()->text}));

    RuleProgram program = RuleProgram::composed(std::move(name), std::move(network), event, std::move(condition), action);
    check(program, rule, then);
    if (verify_) return readBack(program, rule);
    return program;
  }

 private:
  // Null at `end_`, even when the vector goes on, which keeps one rule's reading from running into
  // the next rule's tokens.
  const RuleToken* current() const { return pos_ < end_ ? &tokens_[pos_] : nullptr; }

  [[noreturn]] void fail(const RuleToken& token, std::string message) const {
    throw RuleProblemError(RuleProblem{token.line, token.column, std::move(message)});
  }

  /// At the current token, or just after the rule's last token when none is left.
  [[noreturn]] void failHere(std::string message) const {
    if (current()) fail(*current(), std::move(message));
    // There is always a last token, since the range holds at least "rule". The width is counted in
    // graphemes, not bytes, to match what the trader sees: a final "then" at column 10 puts the
    // problem at column 14.
    const RuleToken& last = tokens_[end_ - 1];
    const int width = static_cast<int>(graphemes(last.text).size());
    throw RuleProblemError(RuleProblem{last.line, last.column + width, std::move(message)});
  }

  // Handles the loosest operator and leaves tighter ones to `parseAnd`, so "a or b and c" groups
  // as a or (b and c). Repeated "or" builds up to the left: (a or b) or c.
  RuleProgram::ExprPtr parseOr() {
    auto left = parseAnd();
    while (isWord(current(), "or")) {
      ++pos_;
      left = RuleProgram::Expr::disjunction(std::move(left), parseAnd());
    }
    return left;
  }

  RuleProgram::ExprPtr parseAnd() {
    auto left = parseUnary();
    while (isWord(current(), "and")) {
      ++pos_;
      left = RuleProgram::Expr::conjunction(std::move(left), parseUnary());
    }
    return left;
  }

  // Reads a parenthesised condition, a negation or a single test. "not" takes just the next such
  // piece, so "not a and b" means (not a) and b; negating both needs "not (a and b)".
  RuleProgram::ExprPtr parseUnary() {
    const RuleToken* token = current();
    if (!token || isWord(token, "then") || (token->kind != RuleToken::Kind::word && token->kind != RuleToken::Kind::open))
      failHere(L10n("Add a condition here."));
    if (token->kind == RuleToken::Kind::open || isWord(token, "not")) {
      // Checked before the level is entered, so twelve open levels are allowed and the thirteenth
      // is refused. The count drops again on the way out, so groups side by side do not add up.
      // Without the limit, the nesting of the text would set the depth of this recursion.
      if (depth_ == kMaxNesting) fail(*token, L10n("This condition has too many nested levels. Limit is %lld.", {kMaxNesting}));
      ++depth_;
      ++pos_;
      RuleProgram::ExprPtr inner;
      if (token->kind == RuleToken::Kind::open) {
        inner = parseOr();
        if (!current() || current()->kind != RuleToken::Kind::close) failHere(L10n("Add a closing parenthesis."));
        ++pos_;
      } else {
        inner = RuleProgram::Expr::negation(parseUnary());
      }
      --depth_;
      return inner;
    }
    return parseTest(*token);
  }

  // Reads a fact, with a comparison if an operator follows. A bare fact is a condition only when
  // its unit is `flag`; other facts have to be compared with something.
  RuleProgram::ExprPtr parseTest(const RuleToken& word) {
    const auto fact = Fact::withKey(word.text);
    if (!fact) {
      std::string known;
      for (const std::string& key : Fact::known()) known += (known.empty() ? "" : ", ") + key;
      // Translator: the word as written, then the list of fact keys
      fail(word, L10n("Vornacle doesn't recognize the fact %@. Known facts: %@.", {word.text, known}));
    }
    // The cap keeps every condition tree shallow enough to walk and free without deep
    // recursion, whatever the rules file holds.
    if (tests_ == RuleProgram::Expr::kMaxTests)
      fail(word, L10n("This rule has too many conditions. Limit is %lld.", {RuleProgram::Expr::kMaxTests}));
    // Counts over the whole rule and never goes down, unlike `depth_`, so tests inside closed
    // parentheses still use up the limit.
    ++tests_;
    ++pos_;
    if (current() && current()->kind == RuleToken::Kind::op) {
      const RuleToken& op = *current();
      ++pos_;
      const RuleToken* value = current();
      // Words pass as well as literals; `Literal::typed` gets the fact along with the token, so it
      // can judge the value by what is being compared.
      if (!value || (value->kind != RuleToken::Kind::literal && value->kind != RuleToken::Kind::word))
        failHere(L10n("Add a value after %@.", {op.text}));
      auto literal = RuleProgram::Literal::typed(*value, *fact);
      ++pos_;
      return RuleProgram::Expr::test(*fact, opOf(op.text), literal);
    }
    if (fact->unit() == Fact::Unit::flag) return RuleProgram::Expr::test(*fact);
    const std::string key = fact->key();
    // Translator: a fact key, then the same key with a sample comparison, as in "since.loss < 30m"
    fail(word, L10n("Use a comparison for %@, e.g. %@ %@.", {key, key, fact->example()}));
  }

  /// The literal at the current token, read; none when the token is no literal.
  std::optional<RuleProgram::Literal> literalHere() const {
    // Leaves `pos_` where it is. Callers step past the literal only after accepting its unit and
    // range, so a `failHere` in between points at the literal itself.
    if (!current() || current()->kind != RuleToken::Kind::literal) return std::nullopt;
    return RuleProgram::Literal::read(current()->text);
  }

  // Reads the action by its first word. Each branch steps forward only over tokens it has
  // accepted, so its problem lands on the first one that doesn't fit, or just after the rule's
  // end.
  RuleProgram::Action parseAction() {
    using Action = RuleProgram::Action;
    using Unit = RuleProgram::Literal::Unit;
    const std::string any = L10n("Add an action after then: skip, stop, size max, sell after, sell at, trail, or block.");
    const RuleToken* word = current();
    if (!word || word->kind != RuleToken::Kind::word) failHere(any);
    const std::string keyword = lowercased(word->text);
    if (keyword == "skip" || keyword == "stop" || keyword == "block") {
      ++pos_;
      return keyword == "skip" ? Action::skip() : keyword == "stop" ? Action::stop() : Action::block();
    }
    if (keyword == "size") {
      ++pos_;
      const std::string sizeProblem = L10n("Use size max $200 or size max x0.5.");
      if (!isWord(current(), "max")) failHere(sizeProblem);
      ++pos_;
      if (auto literal = literalHere()) {
        // A plain number counts as dollars here: "size max 200" gives the same action as "size max
        // $200". Zero and negative amounts are refused.
        if ((literal->unit == Unit::usd || literal->unit == Unit::number) && literal->value > 0) {
          ++pos_;
          return Action::sizeMax(literal->value);
        }
        failHere(sizeProblem);
      }
      const RuleToken* multiplier = current();
      if (multiplier && multiplier->kind == RuleToken::Kind::word && (multiplier->text[0] == 'x' || multiplier->text[0] == 'X')) {
        const std::string_view rest = std::string_view(multiplier->text).substr(1);
        // The unit check alone would not settle the spelling, so the text after the x may hold
        // digits and points only; a sign as in "x-0.5" is turned away. Words that fail here get
        // the general size message, while a well-formed "x2" or "x0" gets the one about the
        // multiplier.
        if (auto share = RuleProgram::Literal::read(rest); share && share->unit == Unit::number && !rest.empty() &&
                                                           rest.find_first_not_of("0123456789.") == std::string_view::npos) {
          if (share->value > 0 && share->value < 1) {
            ++pos_;
            return Action::sizeScale(share->value);
          }
          failHere(L10n("Use a multiplier under x1, like x0.5."));
        }
      }
      failHere(sizeProblem);
    }
    // A second spelling of the multiplier: "size.scale 0.25" and "size max x0.25" both end in
    // `sizeScale(0.25)`.
    if (keyword == "size.scale") {
      ++pos_;
      auto literal = literalHere();
      if (!literal || literal->unit != Unit::number || !(literal->value > 0 && literal->value < 1))
        failHere(L10n("Use size.scale 0.25 (a multiplier under 1)."));
      ++pos_;
      return Action::sizeScale(literal->value);
    }
    if (keyword == "sell") {
      ++pos_;
      const std::string sellProblem = L10n("Use sell after 45m, sell at -15%, or sell at +40%.");
      if (isWord(current(), "after")) {
        ++pos_;
        auto literal = literalHere();
        // Written as a negated "greater than" so that a NaN would be refused along with zero and
        // negative times.
        if (!literal || literal->unit != Unit::seconds || !(literal->value > 0)) failHere(sellProblem);
        ++pos_;
        return Action::sellAfter(literal->value);
      }
      if (isWord(current(), "at")) {
        ++pos_;
        auto literal = literalHere();
        if (!literal || literal->unit != Unit::fraction) failHere(sellProblem);
        const std::string_view text = current()->text;
        // The sign has to be looked for in the text, because the value of "40%" is the same as
        // that of "+40%". Both the ASCII hyphen and the Unicode minus sign count as a minus.
        if (!(text.starts_with("+") || text.starts_with("-") || text.starts_with("\u2212")))
          failHere(L10n("Write + or - before the percentage: -15% is a stop, +40% is a target."));
        // -15% is -0.15 and passes; 0% is neither stop nor target, and -100% or lower is refused.
        // Gains have no upper limit, so +250% is accepted.
        if (literal->value == 0 || !(literal->value > -1)) failHere(sellProblem);
        ++pos_;
        return Action::sellAt(literal->value);
      }
      failHere(sellProblem);
    }
    if (keyword == "trail") {
      ++pos_;
      const std::string trailProblem = L10n("Use trail 20% after +40%.");
      auto first = literalHere();
      // The first percentage must lie strictly between 0% and 100%. The second may be 0% and has
      // no upper limit, and neither needs a sign.
      if (!first || first->unit != Unit::fraction || !(first->value > 0 && first->value < 1)) failHere(trailProblem);
      ++pos_;
      if (!isWord(current(), "after")) failHere(trailProblem);
      ++pos_;
      auto second = literalHere();
      if (!second || second->unit != Unit::fraction || !(second->value >= 0)) failHere(trailProblem);
      ++pos_;
      return Action::trail(first->value, second->value);
    }
    failHere(any);
  }

  // Holds the rules that span several parts of a program and so can't be judged while reading
  // tokens. Deposit rules are settled first and return early, so the tests below them see buy
  // rules only.
  void check(const RuleProgram& program, const RuleToken& rule, const RuleToken& then) const {
    using Kind = RuleProgram::Action::Kind;
    if (program.event() == RuleProgram::Event::deposit) {
      const auto& condition = program.condition();
      // The condition must be one bare test, so joining it with anything by "and", "or" or "not"
      // breaks the shape. Both < and <= are taken, with any literal above zero. The kind is tested
      // first because `comparison()` is read only for a test.
      const bool shaped = condition && condition->kind() == RuleProgram::Expr::Kind::test &&
                          condition->comparison().fact == Fact::plain(Fact::Case::sinceStop) &&
                          (condition->comparison().op == RuleProgram::Op::lt || condition->comparison().op == RuleProgram::Op::le) &&
                          condition->comparison().literal && condition->comparison().literal->value > 0 &&
                          program.action().kind == Kind::block;
      if (!shaped) fail(rule, L10n("A deposit rule can only be: when deposit and since.stop < 72h then block."));
      if (program.network()) fail(rule, L10n("A deposit rule applies to all networks. Remove on %@.", {program.network()->id()}));
      return;
    }
    if (program.action().kind == Kind::block) fail(then, L10n("block is only for deposit rules."));
    const Kind sells[] = {Kind::sellAfter, Kind::sellAt, Kind::trail};
    // Skip, stop and size actions leave here, so the four trade facts below are barred from sell
    // rules only.
    if (std::find(std::begin(sells), std::end(sells), program.action().kind) == std::end(sells)) return;
    for (const Fact& fact : program.facts()) {
      switch (fact.kind) {
        case Fact::Case::tradeSize:
        case Fact::Case::tradeFees:
        case Fact::Case::tradeToll:
        case Fact::Case::tradeHold:
          // Translator: %@ is a fact key such as trade.fees
          fail(rule, L10n("A sell rule can't use %@; Vornacle only knows it after the sell.", {fact.key()}));
        default: break;
      }
    }
  }

  /// The rule as its stored text gives it back. A rule is kept only when its canonical
  /// text reads back to itself: otherwise it would be stored and come back inert.
  RuleProgram readBack(const RuleProgram& program, const RuleToken& rule) const {
    // `false` keeps the second reading from reading back in its turn, which would never end. The
    // rule returned is the one the stored text produced, not the one first parsed, so what is used
    // now equals what a later load gives.
    RuleFile again = readText(program.text(), false);
    if (again.problems.empty() && again.rules.size() == 1 && again.rules[0].program.text() == program.text())
      return again.rules[0].program;
    fail(rule, RuleFile::readBackProblem(program.text()));
  }

  const std::vector<RuleToken>& tokens_;
  std::size_t pos_;
  std::size_t begin_;
  std::size_t end_;
  bool verify_;
  int depth_ = 0;
  int tests_ = 0;
};

namespace {

// Cuts the tokens into rules and reads each by itself. A reader stops at its first problem, but
// the loop goes on, so one broken rule costs only itself and the sound ones are still returned
// beside the problems.
RuleFile readText(std::string_view text, bool verify) {
  auto [tokens, problems] = RuleFile::tokenize(text);
  RuleFile file;
  // Tokens before the first "rule" belong to no range and are not read; one problem at the first
  // of them stands for all.
  if (!tokens.empty() && !isWord(&tokens.front(), "rule"))
    problems.push_back(RuleProblem{tokens.front().line, tokens.front().column, L10n("Start each rule with the word rule.")});

  std::vector<std::size_t> starts;
  // Any word token "rule" starts a new rule, wherever it is on a line, so a name can't contain it:
  // "rule My rule when buy" is cut after "My".
  for (std::size_t i = 0; i < tokens.size(); ++i)
    if (isWord(&tokens[i], "rule")) starts.push_back(i);
  for (std::size_t r = 0; r < starts.size(); ++r) {
    const std::size_t begin = starts[r];
    const std::size_t end = r + 1 < starts.size() ? starts[r + 1] : tokens.size();
    const RuleToken& ruleToken = tokens[begin];
    try {
      RuleProgram program = RuleFileReader(tokens, begin, end, verify).parseRule();
      const std::string slug = program.slug();
      // Names clash by slug within one network, where having no network counts as a value of its
      // own. The same name may therefore appear once for each network and once without. The
      // earlier rule stays.
      const bool taken = std::any_of(file.rules.begin(), file.rules.end(), [&](const RuleFile::Entry& entry) {
        return entry.program.network() == program.network() && entry.program.slug() == slug;
      });
      if (taken) {
        // Translator: %@ is the name of a rule
        problems.push_back(RuleProblem{ruleToken.line, ruleToken.column, L10n("A rule named %@ is already in the file.", {program.name()})});
        continue;
      }
      file.rules.push_back(RuleFile::Entry{std::move(program), ruleToken.line});
    } catch (const RuleProblemError& error) {
      problems.push_back(error.problem());
    }
  }
  // Problems arrive from the tokenizer first and then from the rules, so they are sorted by
  // position. Being stable, the sort keeps those at one position in the order they were found.
  std::stable_sort(problems.begin(), problems.end(), [](const RuleProblem& a, const RuleProblem& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  file.problems = std::move(problems);
  return file;
}

}  // namespace

RuleFile RuleFile::read(std::string_view text) { return readText(text, true); }

std::string RuleFile::readBackProblem(std::string_view canonicalText) {
  // Translator: %@ is a whole rule on one line, such as "rule Quick when buy then sell after 0s"
  return L10n("Vornacle would save this rule as %@, which doesn't read back the same. Use a name and values it can write exactly.",
              {joinedLines(canonicalText)});
}

// A rule made from its parts is its canonical text read back, so that a made rule and a
// read one are alike; a text that does not read back to itself makes an inert rule.
RuleProgram RuleProgram::make(std::string name, std::optional<Network> network, Event event, ExprPtr condition,
                              Action action) {
  std::string text = canonicalText(name, network, event, condition, action);
  RuleProgram back = read(text);
  // Compared by text as well, since a text can read without a problem and still give a rule that
  // writes itself differently.
  if (!back.isInert() && back.text_ == text) return back;
  std::string problem = back.isInert() ? *back.problem_ : RuleFile::readBackProblem(text);
  return inert(std::move(name), std::move(text), std::move(problem));
}

// Accepts a text only if it holds exactly one rule and no problem. Otherwise the result is inert
// but keeps the text as given, so nothing the trader wrote is lost.
RuleProgram RuleProgram::read(std::string_view text) {
  RuleFile file = RuleFile::read(text);
  if (file.rules.size() == 1 && file.problems.empty()) return file.rules.front().program;
  std::string name;
  // A sound rule beside a broken one still lends its name to the inert result. Failing that, the
  // name comes from the raw text, then from a general label.
  if (!file.rules.empty()) {
    name = file.rules.front().program.name();
  } else if (auto fromText = nameFromText(text)) {
    name = *fromText;
  } else {
    // Translator: Kind of rule: one the trader wrote
    name = L10n("Your rule");
  }
  std::string problem = file.problems.empty() ? L10n("This text has more than one rule.") : file.problems.front().message;
  return inert(std::move(name), std::string(text), std::move(problem));
}

}  // namespace qx
