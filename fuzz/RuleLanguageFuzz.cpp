// libFuzzer target: the rule language as a trader (or a shared rules file) writes it: a whole
// rules text and one written rule. A rule's canonical text is its stored form, so every rule
// that reads must read back from its text to the same rule, and its parts must give that
// text again; the views of a rule (its line, setting, facts) must be readable for any rule.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Records/RuleFile.h"
#include "Records/RuleProgram.h"

namespace {

void readsBack(const qx::RuleProgram& rule) {
  (void)rule.slug();
  (void)rule.line();
  (void)rule.advice();
  (void)rule.facts();
  (void)rule.primary();
  (void)rule.setting();
  if (rule.isInert()) return;
  const auto again = qx::RuleProgram::read(rule.text());
  if (again.isInert() || !(again == rule)) std::abort();
  if (qx::RuleProgram::canonicalText(rule.name(), rule.network(), rule.event(), rule.condition(), rule.action()) !=
      rule.text())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)qx::RuleFile::tokenize(text);
  const auto file = qx::RuleFile::read(text);
  for (const auto& entry : file.rules) readsBack(entry.program);
  readsBack(qx::RuleProgram::read(text));
  return 0;
}
