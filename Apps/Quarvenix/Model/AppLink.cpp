/*
 * Turns a link into one of the program's targets by its host, reading the id from the path or the
 * token from the query; whatever doesn't fit gives none.
 */
#include "Model/AppLink.h"

#include <QUrlQuery>

namespace qx::app {

namespace {

/// The first path part with text, each part decoded on its own so that an encoded "/"
/// stays inside its id.
std::optional<std::string> firstPathPart(const QUrl& url) {
  // The path stays encoded until it is split: "/a%2Fb/c" yields the part "a%2Fb", decoded to
  // "a/b".
  const QString path = url.path(QUrl::FullyEncoded);
  for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    return QUrl::fromPercentEncoding(part.toLatin1()).toStdString();
  }
  return std::nullopt;
}

}  // namespace

std::optional<AppLink> AppLink::from(const QUrl& url) {
  if (!url.isValid()) return std::nullopt;
  const QString host = url.host(QUrl::FullyEncoded);
  if (host.isEmpty()) return std::nullopt;
  const std::optional<std::string> id = firstPathPart(url);
  if (host == QLatin1String("rule")) return id ? std::optional(AppLink{Rule{*id}}) : std::nullopt;
  if (host == QLatin1String("trade")) return id ? std::optional(AppLink{Trade{*id}}) : std::nullopt;
  if (host == QLatin1String("positions")) return AppLink{Positions{}};
  if (host == QLatin1String("check")) {
    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
      if (name != QLatin1String("token")) continue;
      // The first "token" item decides: "token=&token=x" gives none, without trying the second.
      if (value.isEmpty()) return std::nullopt;
      return AppLink{Check{value.toStdString()}};
    }
  }
  return std::nullopt;
}

}  // namespace qx::app
