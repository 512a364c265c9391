/*
 * Produces one SavedCoaching from a review through the advisor the caller chose: built-in rules,
 * the claude command or a local model server. The two model branches share the same instructions,
 * answer schema and record text, while the rules branch works from the review alone. Each branch
 * fills in the coaching and its author, and the date is added last. A failure leaves as an
 * exception, so a half-filled result never reaches the caller.
 */
#include "Coaching/Coach.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Coaching/ClaudeCodeAdvisor.h"
#include "Coaching/LocalModelAdvisor.h"
#include "Coaching/RulesCoach.h"
#include "Foundation/L10n.h"

namespace qx::Coach {

namespace {

using Json = nlohmann::json;

/// An object that names every property as required (sorted by code point, as byte order
/// of UTF-8 sorts) and allows no others.
Json strictObject(Json properties) {
  // The names must be collected before the properties are moved into the result below. For title,
  // evidence and cost_usd the required list becomes cost_usd, evidence, title.
  std::vector<std::string> required;
  for (const auto& [name, schema] : properties.items()) required.push_back(name);
  std::sort(required.begin(), required.end());
  return Json{{"type", "object"}, {"properties", std::move(properties)}, {"required", required},
              {"additionalProperties", false}};
}

Json answerSchemaDocument() {
  const Json text{{"type", "string"}};
  // strictObject makes every property required, so a leak without a known cost must say null
  // instead of leaving the field out.
  const Json cost{{"anyOf", Json::array({Json{{"type", "number"}}, Json{{"type", "null"}}})}};
  auto arrayOf = [](Json items) { return Json{{"type", "array"}, {"items", std::move(items)}}; };
  const Json point = strictObject({{"title", text}, {"evidence", text}});
  const Json leak = strictObject({{"title", text}, {"evidence", text}, {"cost_usd", cost}});
  const Json rule = strictObject({{"rule", text}, {"why", text}});
  // ClaudeCodeAdvisor::read converts a reply of this shape to Coaching, so a property renamed here
  // has to be renamed in that conversion too.
  return strictObject({{"headline", text},
                       {"summary", text},
                       {"strengths", arrayOf(point)},
                       {"leaks", arrayOf(leak)},
                       {"rules", arrayOf(rule)},
                       {"experiment", text}});
}

// Without a clock in the setup the system clock is read; passing one makes the saved date
// predictable.
Date stamp(const Setup& setup) { return (setup.clock != nullptr ? *setup.clock : Clock::system()).now(); }

// Both model branches build their record here, so they describe the same review in the same words.
// The setup's calendar is used when there is one, else the current one.
std::string recordFor(const Review& review, const TripNotes& notes, const Setup& setup) {
  return recordMessage(brief(review, notes, setup.calendar ? *setup.calendar : Calendar::current()));
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const nlohmann::json& answerSchema() {
  static const Json schema = answerSchemaDocument();
  return schema;
}

const std::string& instructions() {
  // Adjacent literals join with nothing between them, so the space before a closing quote is what
  // separates two words or sentences. The text refers to the record's rule_trust grades and to the
  // answer's rules and experiment by name, so it has to change together with the record and the
  // schema.
  static const std::string text =
      "You examine the on-chain spot trades of one person. Your task is to make this person a better trader. This "
      "person trades long or flat, spot only. Do not recommend leverage, short positions, perpetuals, options or "
      "loans. If one of these is necessary to correct a problem, give a spot alternative. For example, use a smaller "
      "size, keep the money in cash, or wait."
      "\n\n"
      "The record contains deterministic checks. Each check has a rule from the data of this person. Start with these "
      "checks. Keep the rules that agree with the data, and make them more accurate. Remove or correct a rule if the "
      "trades do not agree with it. Add patterns that the checks do not find, for example sequences of trades."
      "\n\n"
      "A rule with a dollar value has a rule_trust grade: strong, weak or luck. Vornacle calculates the grade from 3 "
      "tests. The first test uses the last trades. Vornacle did not use these trades to find the rule. The second test "
      "uses values near the value of the rule. The third test compares the rule with a random shuffle of the trades. "
      "Use the strong rules for your advice. Do not use a rule with the grade luck for advice."
      "\n\n"
      "Each sentence must agree with the record. Give the tokens and the dates. Use only the dollar values and "
      "percentages in the record, or easy arithmetic on them. If the data is weak, write this clearly. The data is "
      "weak if there are less than approximately 10 closed trades. It is also weak for a pattern from only 2 or 3 "
      "trades. The price changes after an exit are information that is known only after the exit. The person did not "
      "know them at the time of the exit. Use these changes only as information. Do not show them as errors."
      "\n\n"
      "Write clearly, with specified data. Each sentence must give information. Do not give general advice that "
      "applies to all traders. Each rule must be measurable: a threshold, a time limit or a size cap. The experiment "
      "is one change to try for the next 30 days. Tell the person how to measure the result of the change."
      "\n\n"
      "Write all your output in ASD-STE100 Simplified Technical English:\n"
      "- Write short sentences. Use a maximum of 20 words in a sentence.\n"
      "- Use only approved words. Do not use one word for two different items.\n"
      "- Use the active voice.\n"
      "- Use only the tense of these examples: \"the price increases\", \"the price increased\", \"the price will "
      "increase\" and \"sell the token\".\n"
      "- Use only \"can\", \"must\" and \"will\" as modal verbs.\n"
      "- Do not use idioms, metaphors or slang.\n"
      "- Do not use contractions. Write \"do not\" and \"cannot\" in full.\n"
      "- You can use crypto and trading words, for example swap, fill, stop, fee, P&L and win rate.";
  return text;
}

// The tags show the model where the record starts and ends; the record itself goes in unchanged.
std::string recordMessage(const std::string& record) {
  return "This is a trading record from Vornacle. Examine it.\n\n<record>\n" + record + "\n</record>";
}

SavedCoaching coach(const Review& review, const TripNotes& notes, Advisor advisor, const LocalModelServer& server,
                    const Setup& setup) {
  SavedCoaching saved;
  saved.advisor = advisor;
  // Taken from the review, not from the answer, so the count is the same whichever advisor is
  // used.
  saved.closedTrades = review.stats.scored;
  // There is no default branch, so a compiler that checks switches over enums can point out an
  // advisor added later and not handled here.
  switch (advisor) {
    case Advisor::rules: {
      // Needs neither the notes nor anything from the setup; only the date below reads the setup's
      // clock.
      saved.coaching = RulesCoach::coaching(review);
      // Translator: Who wrote the feedback.
      saved.by = L10n("Vornacle rules");
      break;
    }
    case Advisor::claudeCode: {
      // Resolved once and used twice: the search for the program and the child's own environment
      // then rest on the same PATH and HOME, even when the setup brings none.
      const auto environment = setup.environment ? *setup.environment : ChildProcess::current();
      const auto program = ClaudeCodeAdvisor::executable(environment);
      if (!program)
        throw CoachError::unavailable(
            L10n("Claude Code isn't installed. Vornacle couldn't find `claude` on PATH or in ~/.local/bin."));
      ClaudeCodeAdvisor::RunOptions options;
      options.environment = environment;
      options.stop = setup.stop;
      // The record is built only now, after the program was found, so a missing command fails
      // before that work is done.
      saved.coaching = ClaudeCodeAdvisor::run(*program, instructions(), recordFor(review, notes, setup), answerSchema(),
                                              options);
      saved.by = "Claude Code · " + std::string(ClaudeCodeAdvisor::model);
      break;
    }
    case Advisor::local: {
      // A session passed in the setup is used as it is; otherwise one is created here and kept for
      // both the availability check and the chat.
      const auto http = setup.http ? setup.http : LocalModelAdvisor::session();
      // Gives the name of the model to use, or none when the server did not answer. Asking first
      // means a silent server fails before the record is built, and the same name goes into the
      // chat and the author line.
      const auto model = LocalModelAdvisor::available(server, *http, setup.stop);
      // Translator: The placeholder is the server's URL.
      if (!model) throw CoachError::unavailable(L10n("The model server at %@ didn't respond.", {server.baseURL()}));
      saved.coaching = LocalModelAdvisor::chat(server, *model, instructions(), recordFor(review, notes, setup),
                                               answerSchema(), *http, setup.stop);
      // Translator: Who wrote the feedback: a model on this computer, by its name.
      saved.by = L10n("Local · %@", {*model});
      break;
    }
  }
  saved.date = stamp(setup);  // after the answer came
  return saved;
}

}  // namespace qx::Coach
