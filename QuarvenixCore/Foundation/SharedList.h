#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace qx {

/// A list with value semantics whose copies share one vector until one of them is written:
/// a copy costs a pointer instead of a copy of every element and of every string inside
/// them. Reading never copies, not even through a non-const list (its iterators and
/// elements are always const); writing goes through `edit()`, which first gives the list a
/// vector of its own when another list still shares it. Records copied by the thousand
/// (a review copies its trip lists per rule, per check, per replay) keep their lists here.
///
/// Copies may be read from several threads at once; like a std::vector, one list must not
/// be written while another thread uses that same list.
template <typename T>
class SharedList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using const_reference = const T&;
  using reference = const T&;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;
  using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;
  using reverse_iterator = const_reverse_iterator;

  SharedList() = default;
  SharedList(std::vector<T> items) { assign(std::move(items)); }  // NOLINT: reads like a vector
  SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}

  SharedList& operator=(std::vector<T> items) {
    assign(std::move(items));
    return *this;
  }
  SharedList& operator=(std::initializer_list<T> items) { return *this = std::vector<T>(items); }

  // Reading: always const, so that a read-only loop over a non-const list shares on.
  const std::vector<T>& items() const { return list_ ? *list_ : none(); }
  operator const std::vector<T>&() const { return items(); }  // NOLINT: reads like a vector
  const_iterator begin() const { return items().begin(); }
  const_iterator end() const { return items().end(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  const_reverse_iterator rbegin() const { return items().rbegin(); }
  const_reverse_iterator rend() const { return items().rend(); }
  size_type size() const { return list_ ? list_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](size_type index) const { return items()[index]; }
  const T& at(size_type index) const { return items().at(index); }
  const T& front() const { return items().front(); }
  const T& back() const { return items().back(); }
  const T* data() const { return items().data(); }

  /// The list's own vector, to write: copied first when another list shares it. References
  /// and iterators taken before an `edit()` may point into the shared vector; take them after.
  std::vector<T>& edit() {
    if (!list_) {
      list_ = std::make_shared<std::vector<T>>();
    } else if (list_.use_count() > 1) {
      list_ = std::make_shared<std::vector<T>>(*list_);
    } else {
      // The last other owner may have let go on another thread: see its reads before writing.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *list_;
  }
  void push_back(T item) { edit().push_back(std::move(item)); }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    return edit().emplace_back(std::forward<Args>(args)...);
  }
  void clear() { list_.reset(); }

  /// Asks the processor to fetch the list's vector, ahead of a read of its items: a walk
  /// over many records reaches each one's items through it, two reads apart in memory.
  void prefetchVector() const { __builtin_prefetch(list_.get()); }
  /// Asks for the first items, once the vector is at hand.
  void prefetchItems() const {
    if (list_) __builtin_prefetch(list_->data());
  }

  /// Whether two lists share the very same vector (copies of one another, unwritten since).
  bool sharesWith(const SharedList& other) const { return list_ == other.list_; }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    return a.list_ == b.list_ || a.items() == b.items();
  }
  friend bool operator==(const SharedList& a, const std::vector<T>& b) { return a.items() == b; }

 private:
  void assign(std::vector<T> items) {
    if (items.empty()) {
      list_.reset();
    } else {
      list_ = std::make_shared<std::vector<T>>(std::move(items));
    }
  }
  static const std::vector<T>& none() {
    static const std::vector<T> none;
    return none;
  }

  // Never const inside, so that a sole owner writes in place; shared only between lists.
  std::shared_ptr<std::vector<T>> list_;
};

}  // namespace qx
