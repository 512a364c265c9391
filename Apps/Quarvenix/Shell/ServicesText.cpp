// The text another program's Services menu sends over the session bus, as the services read
// it: apart from the services themselves, so that it builds (and is fuzzed) without the rest of
// the application.
#include <QString>

#include "Shell/Services.h"

namespace qx::app {

std::optional<std::string> Services::text(std::string_view selection) {
  const QString all = QString::fromUtf8(selection.data(), static_cast<qsizetype>(selection.size()));
  QString line;
  const auto breaks = [](QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
  };
  qsizetype start = 0;
  while (start <= all.size()) {
    qsizetype end = start;
    while (end < all.size() && !breaks(all[end])) ++end;
    const QString piece = all.mid(start, end - start).trimmed();
    if (!piece.isEmpty()) return piece.toStdString();
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace qx::app
