/*
 * Finds the translation of a key in a catalogue and fills its placeholders with typed values. The
 * catalogue is loaded once, on the first lookup, from a bundle near the executable and the
 * environment's locale, and sits in one mutex-guarded state that install can replace. Each value
 * is converted by the type it holds, so a specifier that does not match its value still prints
 * something readable.
 */
#include "Foundation/L10n.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace qx {

namespace {

// A long long needs at most 20 characters with its sign, so the conversion always fits and the
// error code is not looked at.
std::string integerText(long long number) {
  std::array<char, 32> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
  return std::string(buffer.data(), end);
}

// to_chars ignores the C locale, so the decimal separator is a point. Without a precision it gives
// the shortest text that reads back as the same number: 0.1 stays "0.1".
std::string doubleText(double number, std::optional<int> precision) {
  if (!std::isfinite(number)) return std::isnan(number) ? "nan" : (number < 0 ? "-inf" : "inf");
  // The largest double has 309 digits before the point; with sign and point that leaves room for
  // 89 decimals. A result that does not fit comes out as empty text.
  std::array<char, 400> buffer{};
  auto result = precision ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), number,
                                          std::chars_format::fixed, *precision)
                          : std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
  if (result.ec != std::errc()) return "";
  return std::string(buffer.data(), result.ptr);
}

std::string textOf(const L10nArg& arg) {
  return std::visit(
      [](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>) return value;
        else if constexpr (std::is_same_v<T, long long>) return integerText(value);
        else return doubleText(value, std::nullopt);
      },
      arg.value());
}

std::string wholeNumberOf(const L10nArg& arg) {
  if (const auto* number = std::get_if<long long>(&arg.value())) return integerText(*number);
  if (const auto* number = std::get_if<double>(&arg.value())) {
    // Truncates toward zero, so 2.9 gives "2" and -2.9 gives "-2". The fixed form with no decimals
    // keeps 1e20 written out in digits, where the shortest form would be "1e+20".
    return std::isfinite(*number) ? doubleText(std::trunc(*number), 0) : doubleText(*number, std::nullopt);
  }
  return std::get<std::string>(arg.value());
}

// Six decimals unless a precision is given, as in printf: 1.5 gives "1.500000".
std::string numberOf(const L10nArg& arg, std::optional<int> precision) {
  if (const auto* number = std::get_if<double>(&arg.value())) return doubleText(*number, precision.value_or(6));
  if (const auto* number = std::get_if<long long>(&arg.value())) {
    return doubleText(static_cast<double>(*number), precision.value_or(6));
  }
  return std::get<std::string>(arg.value());
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Moves i past the digits it finds and leaves it alone when there are none. Digits too large for
// an int give none with i already moved, so a caller that wants to back out restores i itself.
std::optional<int> readNumber(std::string_view text, std::size_t& i) {
  std::size_t start = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i == start) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data() + start, text.data() + i, value);
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// The ready flag, not a null catalogue, tells whether loading is still due: install may set a null
// one, and L10n then uses the keys.
struct CatalogState {
  std::mutex mutex;
  bool ready = false;
  std::shared_ptr<const L10nCatalog> catalog;
};

CatalogState& state() {
  static CatalogState shared;
  return shared;
}

// Loading runs under the lock, so threads that arrive during the first lookup wait for it and
// share its result.
std::shared_ptr<const L10nCatalog> currentCatalog() {
  auto& shared = state();
  std::lock_guard lock(shared.mutex);
  if (!shared.ready) {
    // Set before the load, so a load that throws is not tried again; later calls get a null
    // catalogue and show the keys.
    shared.ready = true;
    auto bundle = l10n::findBundle(l10n::candidateFolders());
    shared.catalog = std::make_shared<const L10nCatalog>(
        bundle ? l10n::loadCatalog(*bundle, l10n::languagesFor(l10n::environmentLocale())) : L10nCatalog());
  }
  return shared.catalog;
}

}  // namespace

std::string L10n(std::string_view key, std::initializer_list<L10nArg> args) {
  // The translation is a view into the catalogue. This shared pointer keeps it alive through
  // format even if install swaps the catalogue meanwhile.
  auto catalog = currentCatalog();
  std::optional<std::string_view> translated = catalog ? catalog->lookup(key) : std::nullopt;
  return l10n::format(translated.value_or(key), args);
}

std::optional<L10nCatalog> L10nCatalog::load(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return std::nullopt;
  std::ostringstream contents;
  contents << stream.rdbuf();
  auto json = nlohmann::json::parse(contents.str(), nullptr, /*allow_exceptions=*/false);
  // Malformed JSON parses to a discarded value, which is not an object, so it is refused here too.
  if (!json.is_object()) return std::nullopt;
  std::map<std::string, std::string, std::less<>> entries;
  for (const auto& [key, value] : json.items()) {
    if (value.is_string()) entries.emplace(key, value.get<std::string>());
  }
  return L10nCatalog(std::move(entries));
}

std::optional<std::string_view> L10nCatalog::lookup(std::string_view key) const {
  auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return std::string_view(found->second);
}

namespace l10n {

// For /opt/q/bin/app the folders are /opt/q/share/Quarvenix, /opt/q/bin, /opt/q/Resources and
// /opt/q.
std::vector<std::filesystem::path> candidateFolders() {
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || executable.empty()) return {};
  auto folder = executable.parent_path();
  return {folder.parent_path() / "share" / "Quarvenix", folder, folder.parent_path() / "Resources", folder.parent_path()};
}

std::optional<std::filesystem::path> findBundle(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    auto bundle = candidate / kBundleName;
    if (std::filesystem::is_directory(bundle, error)) return bundle;
  }
  return std::nullopt;
}

std::vector<std::string> languagesFor(std::string_view localeName) {
  auto cut = localeName.find_first_of(".@");
  std::string_view name = localeName.substr(0, cut);
  if (name.empty() || name == "C" || name == "POSIX") return {};
  // Only letters, digits, "_" and "-" make a language name; anything else could walk out
  // of the bundle folder.
  for (char c : name) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '-';
    if (!allowed) return {};
  }
  std::vector<std::string> languages = {std::string(name)};
  auto region = name.find_first_of("_-");
  // "pt_BR" adds "pt", while "de" stands alone. A name that starts with the separator adds
  // nothing, since an empty language would ask for a file named ".json".
  if (region != std::string_view::npos && region > 0) languages.emplace_back(name.substr(0, region));
  return languages;
}

std::string environmentLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable set to empty text counts as unset, and the next one is tried.
    if (value && *value) return value;
  }
  return "";
}

L10nCatalog loadCatalog(const std::filesystem::path& bundle, const std::vector<std::string>& languages) {
  for (const auto& language : languages) {
    // A file that cannot be read or parsed passes the turn to the next language. Catalogues are
    // not merged: a key absent from the one chosen falls back to the key's own text.
    if (auto catalog = L10nCatalog::load(bundle / (language + ".json"))) return std::move(*catalog);
  }
  return L10nCatalog();
}

void install(std::shared_ptr<const L10nCatalog> catalog) {
  auto& shared = state();
  std::lock_guard lock(shared.mutex);
  // Keeps a later first lookup from loading over the installed catalogue.
  shared.ready = true;
  shared.catalog = std::move(catalog);
}

// One pass over the format; inserted values are not scanned again, so a percent sign inside an
// argument is copied as it is.
std::string format(std::string_view text, std::initializer_list<L10nArg> args) {
  std::string result;
  result.reserve(text.size());
  std::size_t nextArg = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '%') {
      result.push_back(c);
      ++i;
      continue;
    }
    std::size_t start = i++;
    if (i < text.size() && text[i] == '%') {
      result.push_back('%');
      ++i;
      continue;
    }
    // %[N$][.P][length]conversion
    std::optional<std::size_t> position;
    std::size_t afterPercent = i;
    if (auto number = readNumber(text, i); number && i < text.size() && text[i] == '$' && *number > 0) {
      position = static_cast<std::size_t>(*number - 1);
      ++i;
    } else {
      // Digits without a "$" after them are no position. Rewinding makes the first digit an
      // unknown conversion, so "%5d" comes out as written and uses up no value.
      i = afterPercent;
    }
    std::optional<int> precision;
    if (i < text.size() && text[i] == '.') {
      ++i;
      precision = readNumber(text, i).value_or(0);
    }
    while (i < text.size() && (text[i] == 'l' || text[i] == 'h' || text[i] == 'q' || text[i] == 'z')) ++i;
    if (i >= text.size()) {
      result.append(text.substr(start));
      break;
    }
    char conversion = text[i++];
    std::size_t index = position.value_or(nextArg);
    bool known = std::string_view("@sdiuf").find(conversion) != std::string_view::npos;
    if (!known || index >= args.size()) {
      result.append(text.substr(start, i - start));
      continue;
    }
    // Only specifiers without a position move the counter: "%2$@ %@" with a and b gives "b a".
    if (!position) ++nextArg;
    const L10nArg& arg = *(args.begin() + index);
    switch (conversion) {
      case '@':
      case 's': result += textOf(arg); break;
      case 'f': result += numberOf(arg, precision); break;
      default: result += wholeNumberOf(arg); break;
    }
  }
  return result;
}

}  // namespace l10n
}  // namespace qx
