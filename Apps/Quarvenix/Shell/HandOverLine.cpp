// The line a later copy hands the running one over its socket, written and read: what any
// local program may send that socket. Apart from the socket's serving, so that it builds (and
// is fuzzed) without the rest of the application.
#include <QJsonArray>
#include <QJsonDocument>

#include "Shell/SingleInstance.h"

namespace qx::app {

QByteArray SingleInstance::encode(const QStringList& arguments, qsizetype* dropped) {
  QJsonArray kept;
  qsizetype cut = 0;
  for (const QString& argument : arguments) {
    if (kept.size() == maxArguments) {
      ++cut;
      continue;
    }
    const bool fits = argument.toUtf8().size() <= maxArgumentBytes;
    if (!fits) ++cut;
    kept.append(fits ? argument : QString());
  }
  if (dropped) *dropped = cut;
  return QJsonDocument(kept).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QStringList> SingleInstance::decode(const QByteArray& line) {
  if (line.size() > maxMessageBytes) return std::nullopt;
  QJsonParseError error{};
  const auto document = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
  const QJsonArray array = document.array();
  if (array.size() > maxArguments) return std::nullopt;
  QStringList out;
  for (const auto& element : array) {
    if (!element.isString()) return std::nullopt;
    QString text = element.toString();
    if (text.toUtf8().size() > maxArgumentBytes) return std::nullopt;
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace qx::app
