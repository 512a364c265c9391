#pragma once

#include <cstdint>
#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/DecodingError.h"

namespace qx {

/// A value could not be written as JSON (a number that is not finite, a date that has no
/// text form).
class EncodingError : public std::exception {
 public:
  explicit EncodingError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

/// How dates stand in JSON. Each carrier picks one: the settings store and most record
/// files count seconds since 2001-01-01 (the platform's default coder), inbox and look
/// files count seconds since 1970, review marks and the adopted-rule list use ISO 8601.
enum class DateForm {
  sinceReference,  // number of seconds since 2001-01-01 00:00:00 UTC
  since1970,       // number of seconds since 1970-01-01 00:00:00 UTC
  iso8601,         // "2024-05-01T12:00:00Z", whole seconds
  /// Reading only: a number counts from 2001, a text must be ISO 8601 (the adopted-rule
  /// list accepts both, since the phone sync writes numbers). Writes ISO 8601.
  iso8601OrReference,
};

/// Sets the date form that record codings use on this thread while it lives, the way a
/// coder's date setting reaches every nested value. Scopes nest; the form outside any
/// scope is `sinceReference`.
class DateFormScope {
 public:
  explicit DateFormScope(DateForm form);
  ~DateFormScope();
  DateFormScope(const DateFormScope&) = delete;
  DateFormScope& operator=(const DateFormScope&) = delete;

 private:
  DateForm previous_;
};

DateForm currentDateForm();
/// The epoch of the current form for codings that take one as a number of seconds after
/// 1970 (0, or kReferenceDateOffset); the text forms count as the reference date.
Date currentDateEpoch();

/// Helpers for the hand-written to_json/from_json of the records: strict about JSON kinds
/// (an integer field refuses 2.5, a text field refuses a number) so that a stored value of
/// the wrong shape fails instead of turning into something else.
namespace json_coding {

using Json = nlohmann::json;

/// The date in the current form; throws EncodingError for a date that is not finite.
Json encodeDate(Date date);
/// Reads a date in the current form; throws DecodingError.
Date decodeDate(const Json& value, std::string_view path = {});

/// `object[key]`, throwing keyNotFound when it is missing (null counts as present here).
const Json& member(const Json& object, std::string_view key);
/// `object[key]` unless missing or null.
const Json* optionalMember(const Json& object, std::string_view key);

void requireObject(const Json& value, std::string_view path = {});

std::string toText(const Json& value, std::string_view path);
double toDouble(const Json& value, std::string_view path);
std::int64_t toInt(const Json& value, std::string_view path);
std::uint64_t toUInt(const Json& value, std::string_view path);
bool toBool(const Json& value, std::string_view path);
std::vector<std::string> toTexts(const Json& value, std::string_view path);

// Required members.
std::string text(const Json& object, std::string_view key);
double number(const Json& object, std::string_view key);
std::int64_t integer(const Json& object, std::string_view key);
bool flag(const Json& object, std::string_view key);
Date date(const Json& object, std::string_view key);
std::vector<std::string> texts(const Json& object, std::string_view key);

// Optional members: missing or null read as absent.
std::optional<std::string> optionalText(const Json& object, std::string_view key);
std::optional<double> optionalNumber(const Json& object, std::string_view key);
std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key);
std::optional<Date> optionalDate(const Json& object, std::string_view key);

/// Writes `value` under `key` when present; an absent value leaves the key out.
/// (A template over the object too, as this header sees only the declaration of Json.)
template <typename Object, typename T>
void putOptional(Object& object, std::string_view key, const std::optional<T>& value) {
  if (value) object[std::string(key)] = *value;
}

/// Throws EncodingError when any number inside `value` is not finite: such a value has no
/// JSON form, and writing it as null would lose it silently.
void requireFinite(const Json& value);

/// The end of every `to_json` that can refuse a number: checks `built` with requireFinite and
/// only then moves it into `out`. A coder that writes straight into `out` and throws from
/// inside a json constructor leaks what it had written, since that json is never destroyed.
void assignFinite(Json& out, Json built);

/// Compact JSON text of `value` with object keys sorted, invalid UTF-8 replaced.
std::string compactText(const Json& value);

/// Appends `utf8` as a JSON string literal for writers that lay out their own bytes:
/// quote and backslash escaped, control characters as their short escapes or \u00xx (lower
/// case), "/" as "\/" only when `escapeSlash`, every other byte as it is. The caller
/// makes sure the text is UTF-8.
void appendQuoted(std::string& out, std::string_view utf8, bool escapeSlash = false);

/// The deepest nesting kept of a value read back from a file of the system's own; the
/// deepest record it writes takes a small part of it. Encoding, copying and comparing a
/// value recurse once per level, so a deeper one would overflow the stack of every later
/// write.
inline constexpr int maxDepth = 64;

/// `text` parsed, or none when it is not JSON. An element of the top-level array or object
/// that nests deeper than `maxDepth` levels is left out of the result and counted in
/// `*leftOut`; it is never built in memory.
std::optional<Json> parseBounded(std::string_view text, std::size_t* leftOut = nullptr);

}  // namespace json_coding
}  // namespace qx
