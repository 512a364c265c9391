#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace qx {

/// An immutable text held in one block of its exact length behind one pointer, its copies
/// sharing that block: for texts that records hold by the hundred thousand, nearly each its
/// own (the transaction ids of a pool's swaps), where a std::string costs 32 bytes in the
/// record and `SharedText` a string inside a block of its own besides. It reads as a
/// `std::string_view`, which it converts to; it compares and orders as its text. Copies may
/// be read and dropped on several threads at once.
class CompactText {
 public:
  /// The empty text, which holds no block.
  CompactText() noexcept = default;
  CompactText(std::string_view text) : block_(make(text)) {}                      // NOLINT: reads as a text
  CompactText(const std::string& text) : CompactText(std::string_view(text)) {}  // NOLINT
  CompactText(const char* text) : CompactText(std::string_view(text)) {}         // NOLINT

  CompactText(const CompactText& other) noexcept : block_(other.block_) { hold(); }
  CompactText(CompactText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  CompactText& operator=(const CompactText& other) noexcept {
    if (block_ != other.block_) {
      other.hold();
      release();
      block_ = other.block_;
    }
    return *this;
  }
  CompactText& operator=(CompactText&& other) noexcept {
    if (this != &other) {
      release();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~CompactText() { release(); }

  std::string_view view() const noexcept { return block_ ? std::string_view(block_->text(), block_->size) : std::string_view(); }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: reads as the text
  std::string str() const { return std::string(view()); }

  std::size_t size() const noexcept { return block_ ? block_->size : 0; }
  bool empty() const noexcept { return !block_; }
  const char* data() const noexcept { return view().data(); }
  /// Whether the two share the very same block (copies of one another).
  bool sharesWith(const CompactText& other) const noexcept { return block_ == other.block_; }

  friend bool operator==(const CompactText& a, const CompactText& b) noexcept {
    return a.block_ == b.block_ || a.view() == b.view();
  }
  friend bool operator==(const CompactText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const CompactText& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const CompactText& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const CompactText& a, const CompactText& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const CompactText& a, std::string_view b) noexcept { return a.view() <=> b; }
  friend std::strong_ordering operator<=>(const CompactText& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const CompactText& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::ostream& operator<<(std::ostream& out, const CompactText& text) { return out << text.view(); }

 private:
  friend class OptionalCompactText;

  // The count of holders and the length, then the characters: eight bytes before the text.
  struct Block {
    std::atomic<std::uint32_t> holders;
    std::uint32_t size;
    const char* text() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    char* text() noexcept { return reinterpret_cast<char*>(this + 1); }
  };
  static_assert(sizeof(Block) == 8);

  static Block* make(std::string_view text) {
    if (text.empty()) return nullptr;
    if (text.size() > UINT32_MAX) throw std::length_error("A compact text is at most 4 GB long.");
    Block* block = new (::operator new(sizeof(Block) + text.size())) Block{{1}, static_cast<std::uint32_t>(text.size())};
    std::memcpy(block->text(), text.data(), text.size());
    return block;
  }
  void hold() const noexcept {
    if (block_) block_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (block_ && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      block_->~Block();
      ::operator delete(block_);
    }
    block_ = nullptr;
  }

  Block* block_ = nullptr;
};

}  // namespace qx

template <>
struct std::hash<qx::CompactText> {
  std::size_t operator()(const qx::CompactText& text) const noexcept { return std::hash<std::string_view>{}(text.view()); }
};
