#include "Records/Advice.h"

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"

namespace qx {
namespace {

constexpr std::size_t kMaxScopedLabel = 20;      // user-perceived characters
constexpr std::size_t kMaxDroppedLabel = 40;
constexpr std::string_view kColon = ": ";
constexpr std::string_view kFullWidthColon = "\uFF1A";

struct Label {
  std::size_t at{};      // byte offset of the separator
  std::size_t length{};  // bytes of the separator
};

// The first ": ", else the first full-width colon; compared byte by byte, with no locale.
std::optional<Label> findLabel(std::string_view text) {
  if (auto at = text.find(kColon); at != std::string_view::npos) return Label{at, kColon.size()};
  if (auto at = text.find(kFullWidthColon); at != std::string_view::npos) return Label{at, kFullWidthColon.size()};
  return std::nullopt;
}

std::string withFirstCharacter(std::string_view text, std::string (*convert)(std::string_view)) {
  const auto characters = graphemes(text);
  if (characters.empty()) return {};
  return convert(characters.front()) + std::string(text.substr(characters.front().size()));
}

}  // namespace

Advice Advice::scoped(const Network& network) const {
  Advice result = *this;
  const auto label = findLabel(rule);
  const std::string_view text = rule;
  if (label && graphemes(text.substr(0, label->at)).size() <= kMaxScopedLabel) {
    // Translator: A rule's name and the network it covers: Price stop on Solana
    result.rule = L10n("%@ on %@", {text.substr(0, label->at), network.name()}) + std::string(text.substr(label->at));
  } else {
    // Translator: A rule limited to one network: On Solana: sell each position…
    result.rule = L10n("On %@: %@", {network.name(), withFirstCharacter(text, lowercased)});
  }
  return result;
}

std::string Advice::unlabelled(std::string_view text) {
  const auto label = findLabel(text);
  if (!label) return std::string(text);
  if (graphemes(text.substr(0, label->at)).size() > kMaxDroppedLabel) return std::string(text);
  std::string_view rest = text.substr(label->at + label->length);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return withFirstCharacter(rest, uppercased);
}

void to_json(nlohmann::json& j, const Advice& advice) {
  j = nlohmann::json{{"rule", advice.rule}, {"why", advice.why}, {"measure", advice.measure}};
}

void from_json(const nlohmann::json& j, Advice& advice) {
  advice = Advice{json_coding::text(j, "rule"), json_coding::text(j, "why"), json_coding::text(j, "measure")};
}

}  // namespace qx

std::size_t std::hash<qx::Advice>::operator()(const qx::Advice& advice) const noexcept {
  const std::hash<std::string> text;
  std::size_t seed = text(advice.rule);
  for (const std::string* part : {&advice.why, &advice.measure})
    seed ^= text(*part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  return seed;
}
