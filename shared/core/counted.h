#pragma once
// A value that counts its own holders, held by CountedPtr: 8 bytes a holder and no block apart,
// for the small values kept by the ten thousand (a shared_ptr takes 16 bytes a holder and, made
// with make_shared, a block of 16 bytes in front of the value).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace tessary {

template <class T>
class CountedPtr;

template <class T>
class Counted {
 public:
  Counted() = default;
  // A copy is a value of its own, held by nobody yet.
  Counted(const Counted&) noexcept {}
  Counted& operator=(const Counted&) noexcept { return *this; }

  // Its holders now: for a table that lets go of what only it holds.
  uint32_t holders() const noexcept { return count_.load(std::memory_order_acquire); }

 protected:
  ~Counted() = default;

 private:
  template <class U>
  friend class CountedPtr;
  mutable std::atomic<uint32_t> count_{0};
};

template <class T>
class CountedPtr {
 public:
  CountedPtr() noexcept = default;
  CountedPtr(std::nullptr_t) noexcept {}
  explicit CountedPtr(T* value) noexcept : p_(value) { hold(); }
  CountedPtr(const CountedPtr& o) noexcept : p_(o.p_) { hold(); }
  CountedPtr(CountedPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  CountedPtr(CountedPtr<U> o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  CountedPtr& operator=(CountedPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~CountedPtr() { release(); }

  T* get() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  friend bool operator==(const CountedPtr& a, const CountedPtr& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const CountedPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

 private:
  template <class U>
  friend class CountedPtr;
  void hold() noexcept {
    if (p_ != nullptr) p_->count_.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (p_ != nullptr && p_->count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p_;
  }

  T* p_ = nullptr;
};

}  // namespace tessary
