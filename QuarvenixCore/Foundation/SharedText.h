#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>


namespace qx {

/// An immutable text whose copies share one string: for a text that thousands of records
/// repeat (the wallet of every movement of one history), where a std::string per record
/// costs an allocation and its bytes each time. It reads like the `const std::string` it
/// stands in for (it converts to one, compares and orders as one, and prints as one);
/// giving it a new text makes a new one rather than writing into the shared one. Copies may
/// be read and dropped on several threads at once.
class SharedText {
 public:
  SharedText() = default;
  /// A text made from the same characters as one of the last few made on this thread shares
  /// that one's string: records that repeat texts are made one after another (the movements
  /// of a history as they are read or decoded name the same wallet, coin and tokens), so
  /// they share them without a table of every text.
  SharedText(std::string text) {  // NOLINT: stands in for a std::string
    if (text.empty()) return;
    struct Recent {
      SharedText texts[kRecent];
      std::size_t next = 0;
    };
    thread_local Recent recent;
    for (const SharedText& made : recent.texts) {
      if (made.block_ && made.block_->text == text) {
        *this = made;
        return;
      }
    }
    block_ = new Block{std::move(text)};
    recent.texts[recent.next] = *this;
    recent.next = (recent.next + 1) % kRecent;
  }
  SharedText(const SharedText& other) : block_(other.block_) { hold(); }
  SharedText(SharedText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedText& operator=(const SharedText& other) {
    if (block_ != other.block_) {
      other.hold();
      release();
      block_ = other.block_;
    }
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    if (this != &other) {
      release();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~SharedText() { release(); }

  SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT
  explicit SharedText(std::string_view text) : SharedText(std::string(text)) {}

  const std::string& str() const { return block_ ? block_->text : none(); }
  operator const std::string&() const { return str(); }  // NOLINT: reads as the text
  operator std::string_view() const { return str(); }    // NOLINT

  bool empty() const { return !block_; }
  std::size_t size() const { return str().size(); }
  const char* data() const { return str().data(); }
  const char* c_str() const { return str().c_str(); }
  char operator[](std::size_t at) const { return str()[at]; }
  bool starts_with(std::string_view prefix) const { return std::string_view(str()).starts_with(prefix); }
  bool ends_with(std::string_view suffix) const { return std::string_view(str()).ends_with(suffix); }
  std::size_t find(std::string_view part, std::size_t from = 0) const { return str().find(part, from); }
  std::string substr(std::size_t from, std::size_t count = std::string::npos) const { return str().substr(from, count); }
  auto begin() const { return str().begin(); }
  auto end() const { return str().end(); }
  /// Whether the two share the very same string (copies of one another).
  bool sharesWith(const SharedText& other) const { return block_ == other.block_; }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.block_ == b.block_ || a.str() == b.str();
  }
  friend bool operator==(const SharedText& a, std::string_view b) { return std::string_view(a.str()) == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return std::string_view(a.str()) == b; }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) {
    return std::string_view(a.str()) <=> std::string_view(b.str());
  }
  friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) {
    return std::string_view(a.str()) <=> b;
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) {
    return std::string_view(a.str()) <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const char* b) {
    return std::string_view(a.str()) <=> std::string_view(b);
  }
  friend std::string operator+(const SharedText& a, std::string_view b) { return a.str() + std::string(b); }
  friend std::string operator+(std::string_view a, const SharedText& b) { return std::string(a) + b.str(); }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

 private:
  static const std::string& none() {
    static const std::string text;
    return text;
  }

  // One pointer, not a shared_ptr's two: movements hold several of these each.
  struct Block {
    std::string text;
    std::atomic<std::size_t> holders{1};
  };
  void hold() const {
    if (block_) block_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (block_ && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
    block_ = nullptr;
  }

  static constexpr std::size_t kRecent = 8;
  Block* block_ = nullptr;
};

}  // namespace qx

template <>
struct std::hash<qx::SharedText> {
  std::size_t operator()(const qx::SharedText& text) const noexcept { return std::hash<std::string>{}(text.str()); }
};
