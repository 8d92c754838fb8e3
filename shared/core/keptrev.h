#pragma once
// A record's revision kept small, for the lists that keep one per record, tens of thousands at a
// time: "<ns>-<size>" (the two numbers without leading zeros, as the store writes revisions) as
// its two numbers in 16 bytes, any other text as itself on the heap.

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
  static constexpr uint64_t kText = UINT64_MAX;  // ns_ so: the revision is *text_ (none: empty)
  uint64_t ns_ = kText;
  union {
    uint64_t size_;
    std::string* text_ = nullptr;
  };
};

}  // namespace tessary
