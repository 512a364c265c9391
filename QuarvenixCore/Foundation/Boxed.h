#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace qx {

/// A shared, immutable box around a large value: copies share the one value, and giving
/// the box a new value makes a new box instead of writing into the shared one. Empty or
/// full, like an optional; two boxes are equal when both are empty or their values are.
/// Records that exist by the hundred thousand keep their large or seldom-present facts in
/// boxes, so that an empty one costs a pointer.
template <typename T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(T value) : box_(std::make_shared<const T>(std::move(value))) {}  // NOLINT: reads like an optional
  Boxed(std::shared_ptr<const T> box) : box_(std::move(box)) {}          // NOLINT

  Boxed& operator=(T value) {
    box_ = std::make_shared<const T>(std::move(value));
    return *this;
  }

  bool has_value() const { return box_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *box_; }
  const T* operator->() const { return box_.get(); }
  /// The value, or nullptr when the box is empty.
  const T* get() const { return box_.get(); }
  void reset() { box_.reset(); }
  /// Whether two boxes share the very same value (copies of one another).
  bool sharesWith(const Boxed& other) const { return box_ == other.box_; }

  friend bool operator==(const Boxed& a, const Boxed& b) {
    if (a.box_ == b.box_) return true;
    if (!a.box_ || !b.box_) return false;
    return *a.box_ == *b.box_;
  }

 private:
  std::shared_ptr<const T> box_;
};

/// The values of a map boxed under the same keys: they come in key order, so each is taken
/// out, key and all, and goes in at the end; no key is copied or compared.
template <class Value>
std::map<std::string, Boxed<Value>> boxedInOrder(std::map<std::string, Value> made) {
  std::map<std::string, Boxed<Value>> boxed;
  while (!made.empty()) {
    auto node = made.extract(made.begin());
    boxed.emplace_hint(boxed.end(), std::move(node.key()), std::move(node.mapped()));
  }
  return boxed;
}

}  // namespace qx
