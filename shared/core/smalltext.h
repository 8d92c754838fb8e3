#pragma once
// A text kept in N bytes: up to N - 1 bytes in place, a longer one on the heap. For the ids and
// revisions the feeds keep per record, tens of thousands at a time, nearly all short: a
// std::string takes 32 bytes and, past 15 bytes, a heap block besides.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace tessary {

template <size_t N>
class SmallText {
  static_assert(N >= 16 && N <= 128 && N % 8 == 0);

 public:
  SmallText() = default;
  explicit SmallText(std::string_view text) {
    if (text.size() < N) {
      std::memcpy(bytes_, text.data(), text.size());
      bytes_[N - 1] = static_cast<unsigned char>(text.size());
      return;
    }
    auto* heap = new std::string(text);
    std::memcpy(bytes_, &heap, sizeof heap);
    bytes_[N - 1] = kOnHeap;
  }
  SmallText(const SmallText& o) : SmallText(o.view()) {}
  SmallText(SmallText&& o) noexcept {
    std::memcpy(bytes_, o.bytes_, N);
    o.bytes_[N - 1] = 0;
  }
  SmallText& operator=(const SmallText& o) {
    if (this != &o) *this = SmallText(o);
    return *this;
  }
  SmallText& operator=(SmallText&& o) noexcept {
    if (this != &o) {
      delete onHeap();
      std::memcpy(bytes_, o.bytes_, N);
      o.bytes_[N - 1] = 0;
    }
    return *this;
  }
  ~SmallText() { delete onHeap(); }

  std::string_view view() const {
    if (const std::string* heap = onHeap()) return *heap;
    return {reinterpret_cast<const char*>(bytes_), bytes_[N - 1]};
  }
  operator std::string_view() const { return view(); }
  bool empty() const { return view().empty(); }
  bool operator==(std::string_view text) const { return view() == text; }

 private:
  // Past any length in place (at most 127).
  static constexpr unsigned char kOnHeap = 0xFF;
  std::string* onHeap() const {
    if (bytes_[N - 1] != kOnHeap) return nullptr;
    std::string* heap = nullptr;
    std::memcpy(&heap, bytes_, sizeof heap);
    return heap;
  }
  // [N - 1]: the length of the text in place before it, or kOnHeap: [0, 8) then hold its address.
  alignas(8) unsigned char bytes_[N] = {};
};

}  // namespace tessary
