#pragma once
// A record's revision kept small, for the lists that keep one per record, tens of thousands at a
// time: "<ns>-<size>" (the two numbers without leading zeros, as the store writes revisions) as
// its two numbers in 12 bytes, any other text (and a size of 4 GiB or more) as itself on the heap.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessary {

class KeptRev {
 public:
  KeptRev() = default;  // the empty text
  explicit KeptRev(std::string_view text);
  KeptRev(KeptRev&& o) noexcept;
  KeptRev& operator=(KeptRev&& o) noexcept;
  KeptRev(const KeptRev&) = delete;
  KeptRev& operator=(const KeptRev&) = delete;
  ~KeptRev();

  bool operator==(std::string_view text) const;

  // Room for the text of two numbers.
  using Buffer = std::array<char, 48>;
  // The text as it was given, in buf or in the revision itself.
  std::string_view text(Buffer& buf) const;
  std::string str() const;

 private:
  static constexpr uint32_t kText = UINT32_MAX;  // size_ so: ns_ holds the text's address (none: empty)
  uint64_t ns() const { return static_cast<uint64_t>(ns_[1]) << 32 | ns_[0]; }
  std::string* heapText() const;
  void setHeapText(std::string* text);

  uint32_t ns_[2] = {0, 0};  // low half first
  uint32_t size_ = kText;
};

}  // namespace tessary
