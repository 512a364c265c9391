#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace qx {

/// One value interpolated into a localised text: text for "%@", a whole number for "%lld"
/// (and "%d"), a number for "%f" (with an optional precision, "%.1f").
class L10nArg {
 public:
  L10nArg(std::string_view text) : value_(std::string(text)) {}
  L10nArg(const std::string& text) : value_(text) {}
  L10nArg(const char* text) : value_(std::string(text)) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  L10nArg(T number) : value_(static_cast<long long>(number)) {}
  L10nArg(double number) : value_(number) {}

  const std::variant<std::string, long long, double>& value() const { return value_; }

 private:
  std::variant<std::string, long long, double> value_;
};

/// Every user-facing text of the core goes through here: the key is the English sentence,
/// with "%@" and "%lld" where values go; the catalogue of the trader's language may hold a
/// translation of it (which may reorder values as "%2$@"), and the English key is used when
/// it holds none. A translator's note belongs in a comment beside the call.
std::string L10n(std::string_view key, std::initializer_list<L10nArg> args = {});

/// The translations of one language: English key to translated format.
class L10nCatalog {
 public:
  L10nCatalog() = default;
  explicit L10nCatalog(std::map<std::string, std::string, std::less<>> entries) : entries_(std::move(entries)) {}

  /// Reads a JSON object of key and translation texts; none when the file is absent or is
  /// not such an object.
  static std::optional<L10nCatalog> load(const std::filesystem::path& file);

  std::optional<std::string_view> lookup(std::string_view key) const;
  bool empty() const { return entries_.empty(); }

 private:
  std::map<std::string, std::string, std::less<>> entries_;
};

namespace l10n {

/// The folder of the core's translations, one "<language>.json" file per language.
inline constexpr std::string_view kBundleName = "Quarvenix_QuarvenixCore.bundle";

/// Folders where the bundle may sit, in the order they are tried: the installed resources
/// (<executable folder>/../share/Quarvenix), the executable's own folder, and the
/// executable's path less two components plus "Resources", and last the folder above the
/// executable's (a helper program installed one level below the application's folder, as the
/// native-messaging host is, shares the application's bundle).
std::vector<std::filesystem::path> candidateFolders();

/// The first candidate that holds the bundle folder, or none.
std::optional<std::filesystem::path> findBundle(const std::vector<std::filesystem::path>& candidates);

/// The languages to try for a POSIX locale name, most specific first: "pt_BR.UTF-8@x" gives
/// "pt_BR" then "pt"; "C", "POSIX" and empty names give none.
std::vector<std::string> languagesFor(std::string_view localeName);

/// The locale name of the environment (LC_ALL, then LC_MESSAGES, then LANG).
std::string environmentLocale();

/// The catalogue of the first language that has a file in the bundle, or an empty one.
L10nCatalog loadCatalog(const std::filesystem::path& bundle, const std::vector<std::string>& languages);

/// Replaces the catalogue that L10n reads (found on first use otherwise). The application
/// may install one for a chosen language; tests install their own.
void install(std::shared_ptr<const L10nCatalog> catalog);

/// Fills a format: "%@" (and "%s") take text, "%d", "%ld", "%lld", "%i" and "%u" whole
/// numbers, "%f" and "%.Nf" numbers; "%N$" picks the Nth value; "%%" is a percent sign.
/// A specifier without a matching value is left as written.
std::string format(std::string_view format, std::initializer_list<L10nArg> args);

}  // namespace l10n
}  // namespace qx
