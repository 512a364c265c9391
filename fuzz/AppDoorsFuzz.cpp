// libFuzzer target: the application's doors to outside text, the decoders of what another
// program hands it. The first byte picks the door: the command line of a later copy or of
// the desktop's launcher, with its quarvenix:// links (DesktopCommands::read, AppLink::from);
// the text another program's Services menu sends over the session bus (Services::text); or a
// line a local program sends the running copy's socket (SingleInstance::decode), and the
// line a later copy writes for the arguments it was given (SingleInstance::encode). The rest
// of the input is the text, arguments split at NUL bytes. Whatever it is, a link names a
// place with an id or a token text, a selection gives one trimmed line or nothing, and a
// hand-over line reads back as the arguments it carries, within its bounds.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Model/AppLink.h"
#include "Shell/DesktopCommands.h"
#include "Shell/Services.h"
#include "Shell/SingleInstance.h"

namespace {

using namespace qx::app;

void sound(const AppLink& link) {
  if (const auto* rule = std::get_if<AppLink::Rule>(&link.target); rule && rule->id.empty()) std::abort();
  if (const auto* trade = std::get_if<AppLink::Trade>(&link.target); trade && trade->id.empty()) std::abort();
  if (const auto* check = std::get_if<AppLink::Check>(&link.target); check && check->text.empty()) std::abort();
}

QStringList pieces(std::string_view rest) {
  QStringList out;
  while (true) {
    const auto cut = rest.find('\0');
    const auto piece = rest.substr(0, cut);
    out << QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()));
    if (cut == std::string_view::npos) return out;
    rest.remove_prefix(cut + 1);
  }
}

void commandLine(std::string_view rest) {
  QStringList arguments = pieces(rest);
  for (const QString& argument : arguments) {
    if (const auto link = AppLink::from(QUrl(argument))) sound(*link);
  }
  arguments.prepend(QStringLiteral("Quarvenix"));
  for (const auto& command : DesktopCommands::read(arguments))
    if (const auto* link = std::get_if<AppLink>(&command)) sound(*link);
}

void selection(std::string_view rest) {
  const auto text = Services::text(rest);
  if (!text) return;
  const QString line = QString::fromStdString(*text);
  if (line.isEmpty() || line != line.trimmed()) std::abort();
  for (const QChar c : line) {
    const char16_t u = c.unicode();
    if (u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029) std::abort();
  }
}

void handOver(std::string_view rest) {
  const QByteArray line(rest.data(), static_cast<qsizetype>(rest.size()));
  if (const auto arguments = SingleInstance::decode(line)) {
    if (arguments->size() > SingleInstance::maxArguments) std::abort();
    for (const QString& argument : *arguments)
      if (argument.toUtf8().size() > SingleInstance::maxArgumentBytes) std::abort();
    // What the socket took, a later copy would have written alike.
    if (SingleInstance::decode(SingleInstance::encode(*arguments).chopped(1)) != arguments) std::abort();
  }
  // Whatever a copy was started with, what it writes is one line the running copy reads.
  const QStringList given = pieces(rest);
  qsizetype dropped = 0;
  const QByteArray written = SingleInstance::encode(given, &dropped);
  if (written.size() > SingleInstance::maxMessageBytes + 1 || written.count('\n') != 1 || !written.endsWith('\n'))
    std::abort();
  const auto read = SingleInstance::decode(written.chopped(1));
  if (!read || read->size() != std::min<qsizetype>(given.size(), SingleInstance::maxArguments)) std::abort();
  qsizetype lost = given.size() - read->size();
  for (qsizetype i = 0; i < read->size(); ++i) {
    if ((*read)[i] == given[i]) continue;
    if (!(*read)[i].isEmpty()) std::abort();  // only a text too long becomes an empty one
    ++lost;
  }
  if (lost != dropped) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: commandLine(rest); break;
    case 1: selection(rest); break;
    default: handOver(rest); break;
  }
  return 0;
}
