#include "Model/LoginItem.h"

#include <string_view>
#include <system_error>

#include "Foundation/AtomicFile.h"
#include "Foundation/L10n.h"
#include "Model/BuildInfo.h"
#include "Model/DesktopPlaces.h"

namespace qx::app {

namespace {

/// An autostart entry is a few lines; anything bigger is not one a desktop wrote.
constexpr std::size_t kEntryLimit = std::size_t{64} << 10;

/// `line` without the blanks around it.
std::string_view trimmedLine(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

/// A string value of an entry: a backslash doubled (the path holds no control character).
std::string stringValue(const std::string& text) {
  std::string value;
  for (const char c : text) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

/// The program as the one argument of an Exec line: quoted, with the characters that the
/// quotes do not protect escaped and "%" doubled so no field code is read into it, then the
/// backslashes doubled once more for the string value the line is.
std::string execArgument(const std::string& program) {
  std::string quoted = "\"";
  for (const char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  std::string value;
  for (const char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

}  // namespace

std::unique_ptr<LoginItem> LoginItem::standard() {
  try {
    auto folder = DesktopPlaces::folder("autostart", "autostart");
    const auto program = DesktopPlaces::runningProgram();
    if (!program) return nullptr;
    return std::make_unique<AutostartLoginItem>(std::move(folder), *program);
  } catch (const std::exception&) {
    return nullptr;  // no home folder is known
  }
}

std::string AutostartLoginItem::fileName() { return std::string(appIdentifier()) + ".desktop"; }

AutostartLoginItem::AutostartLoginItem(std::filesystem::path folder, std::filesystem::path program)
    : file_(folder / fileName()), former_(folder / formerFileName), program_(std::move(program)) {
  if (!program_.is_absolute()) throw std::invalid_argument("the program's path must be absolute: " + program_.string());
}

std::string AutostartLoginItem::entry() const {
  const std::string program = program_.string();
  for (const char c : program) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f)
      // The location of the program can't be written into the entry that starts it at login
      throw Failure(L10n("Vornacle can't open at login from %@: the folder's name has a character the desktop can't read.",
                         {program}));
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Vornacle\n"
         "Exec=" +
         execArgument(program) +
         "\n"
         "TryExec=" +
         stringValue(program) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

namespace {

/// The status an entry file gives: enabled while it is there and not hidden.
LoginItem::Status entryStatus(const std::filesystem::path& file) {
  using Status = LoginItem::Status;
  std::optional<std::string> text;
  try {
    text = AtomicFile::read(file, kEntryLimit);
  } catch (const FileError&) {
    return Status::notRegistered;  // nothing the session could start either
  }
  if (!text) return Status::notRegistered;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const auto line = trimmedLine(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return Status::notRegistered;
  }
  return Status::enabled;
}

void removeEntry(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::remove(file, error);
  if (error && error != std::errc::no_such_file_or_directory)
    // The autostart entry could not be removed
    throw LoginItem::Failure(L10n("Vornacle can't remove its login entry %@: %@", {file.string(), error.message()}));
}

}  // namespace

LoginItem::Status AutostartLoginItem::status() const {
  const auto status = entryStatus(file_);
  return status == Status::enabled ? status : entryStatus(former_);
}

void AutostartLoginItem::registerItem() {
  const std::string text = entry();
  try {
    AtomicFile::write(file_, text, 0644, AtomicFile::Links::replace);
  } catch (const FileError& error) {
    // The autostart entry could not be written
    throw Failure(L10n("Vornacle can't write its login entry %@: %@", {file_.string(), std::string(error.what())}));
  }
  removeEntry(former_);
}

void AutostartLoginItem::unregisterItem() {
  removeEntry(file_);
  removeEntry(former_);
}

}  // namespace qx::app
