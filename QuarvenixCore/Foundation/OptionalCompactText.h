#pragma once

#include <compare>
#include <concepts>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "Foundation/CompactText.h"

namespace qx {

/// A compact text that may be absent, in the one pointer of a `CompactText`: records that
/// exist by the hundred thousand (the swaps of a review's pool tapes) hold one each, where
/// `std::optional<CompactText>` takes twice the room for its flag. A present empty text
/// points at one shared block of length 0 that is never freed, so absent, empty and any
/// other text stay three different values. Reads like `std::optional<CompactText>`.
class OptionalCompactText {
 public:
  OptionalCompactText() noexcept = default;
  OptionalCompactText(std::nullopt_t) noexcept {}                                  // NOLINT: reads like an optional
  OptionalCompactText(CompactText text) noexcept : text_(std::move(text)) { markIfEmpty(); }  // NOLINT
  OptionalCompactText(std::string_view text) : OptionalCompactText(CompactText(text)) {}  // NOLINT
  OptionalCompactText(const std::string& text) : OptionalCompactText(CompactText(text)) {}  // NOLINT
  OptionalCompactText(const char* text) : OptionalCompactText(CompactText(text)) {}    // NOLINT
  OptionalCompactText(const std::optional<CompactText>& text)                         // NOLINT
      : text_(text ? *text : CompactText()) {
    if (text) markIfEmpty();
  }
  OptionalCompactText(const std::optional<std::string>& text)  // NOLINT
      : text_(text ? CompactText(*text) : CompactText()) {
    if (text) markIfEmpty();
  }
  /// A present text, taken over in place: a review's made-up tapes give each swap its own.
  /// (A template, so that only a compact text itself takes this way: texts of other types
  /// go through the constructors, as with an optional.)
  template <class Text>
    requires std::same_as<Text, CompactText>
  OptionalCompactText& operator=(Text&& text) noexcept {
    text_ = std::move(text);
    markIfEmpty();
    return *this;
  }

  bool has_value() const noexcept { return text_.block_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  /// The text; only for a present one. An empty text is the plain empty `CompactText`.
  const CompactText& operator*() const noexcept { return isEmptyMark() ? emptyText() : text_; }
  const CompactText* operator->() const noexcept { return &**this; }
  const CompactText& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return **this;
  }
  CompactText value_or(CompactText other) const { return has_value() ? **this : std::move(other); }
  void reset() noexcept { text_ = CompactText(); }

  /// As `std::optional<CompactText>` would be: absent or the text.
  std::optional<CompactText> optional() const { return has_value() ? std::optional<CompactText>(**this) : std::nullopt; }

  friend bool operator==(const OptionalCompactText& a, const OptionalCompactText& b) noexcept {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || *a == *b;
  }
  friend bool operator==(const OptionalCompactText& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const OptionalCompactText& a, const CompactText& b) noexcept { return a.has_value() && *a == b; }
  friend bool operator==(const OptionalCompactText& a, std::string_view b) noexcept { return a.has_value() && *a == b; }
  friend bool operator==(const OptionalCompactText& a, const std::string& b) noexcept {
    return a.has_value() && *a == std::string_view(b);
  }
  friend bool operator==(const OptionalCompactText& a, const char* b) noexcept {
    return a.has_value() && *a == std::string_view(b);
  }
  friend bool operator==(const OptionalCompactText& a, const std::optional<std::string>& b) noexcept {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || *a == std::string_view(*b);
  }
  friend std::ostream& operator<<(std::ostream& out, const OptionalCompactText& text) {
    return text ? out << *text : out << "nullopt";
  }

 private:
  /// The block every present empty text points at: its count of holders starts so high
  /// that copies, however many, never bring it to zero, so it is never freed.
  static CompactText::Block* emptyMark() noexcept {
    static CompactText::Block mark{{1u << 31}, 0};
    return &mark;
  }
  static const CompactText& emptyText() noexcept {
    static const CompactText empty;
    return empty;
  }
  bool isEmptyMark() const noexcept { return text_.block_ == emptyMark(); }

  /// Makes the text held present: an empty one becomes the shared mark.
  void markIfEmpty() noexcept {
    if (text_.block_ == nullptr) {
      text_.block_ = emptyMark();
      text_.hold();
    }
  }

  CompactText text_;
};

}  // namespace qx
