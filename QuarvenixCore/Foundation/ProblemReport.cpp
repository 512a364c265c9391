#include "Foundation/ProblemReport.h"

#include "Foundation/Redaction.h"
#include "Foundation/TextTrim.h"

namespace qx {

std::string ProblemReport::details(Date now) const {
  std::vector<std::string> lines;
  // A version or system that is not known leaves its part of the line out.
  lines.push_back(app.empty() ? std::string("Vornacle") : "Vornacle " + app);
  if (!system.empty()) lines.push_back(system);
  lines.push_back("Report made: " + iso8601(now));
  if (!settings.empty()) {
    std::string line = "Settings: ";
    for (std::size_t i = 0; i < settings.size(); ++i) {
      if (i > 0) line += ", ";
      line += settings[i].name + (settings[i].on ? " on" : " off");
    }
    lines.push_back(std::move(line));
  }
  if (!counts.empty()) {
    std::string line = "Counts: ";
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if (i > 0) line += ", ";
      line += counts[i].name + " " + std::to_string(counts[i].value);
    }
    lines.push_back(std::move(line));
  }
  lines.emplace_back();
  lines.emplace_back(problems.empty() ? "Errors: none kept" : "Errors, newest last:");
  std::size_t first = problems.size() > shownProblems ? problems.size() - shownProblems : 0;
  for (std::size_t i = first; i < problems.size(); ++i) {
    const auto& entry = problems[i];
    // The kept messages were redacted when recorded; redacting again changes none of them
    // and keeps a message handed in from elsewhere from carrying a secret out.
    lines.push_back(iso8601(entry.at) + " [" + entry.area + "] " + Redact::text(entry.message));
  }
  if (!crashes.empty()) {
    lines.emplace_back();
    lines.emplace_back("Crash reports on this computer:");
    for (const auto& crash : crashes) lines.push_back(crash.name + " (" + iso8601(crash.at) + ")");
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  out += '\n';
  return out;
}

std::string ProblemReport::message(std::string_view what, std::string_view details) {
  std::string_view trimmed = trimWhitespace(what);
  std::string out = "What happened:\n";
  out += trimmed.empty() ? std::string_view("(not written)") : trimmed;
  out += "\n\n";
  out += details;
  return out;
}

}  // namespace qx
