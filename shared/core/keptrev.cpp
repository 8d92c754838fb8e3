/*
 * Stores a revision as two numbers when these can reproduce its text exactly, and otherwise as an
 * owned string on the heap. size_ tells the forms apart: kText means that ns_ holds a string's
 * address, null for the empty text. Comparing, printing, moving and destroying all go through that
 * mark.
 */
#include "shared/core/keptrev.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

namespace tessary {
namespace {

// "<ns>-<size>", each a number without leading zeros, as the two numbers.
std::optional<std::pair<uint64_t, uint64_t>> revNumbers(std::string_view text) {
  size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view t) -> std::optional<uint64_t> {
    // Text such as "01" is turned down because its number would print back as "1".
    if (t.empty() || (t.size() > 1 && t[0] == '0')) return std::nullopt;
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    // The whole part must be used up: in "543x" the parse stops at the x, so the text is kept as
    // it is.
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return n;
  };
  auto a = number(text.substr(0, dash)), b = number(text.substr(dash + 1));
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

}  // namespace

std::string* KeptRev::heapText() const {
  if (size_ != kText) return nullptr;
  std::string* text = nullptr;
  // Copied bytewise because ns_ is only aligned for 32-bit values, which may not do for a pointer.
  std::memcpy(&text, ns_, sizeof text);
  return text;
}

void KeptRev::setHeapText(std::string* text) {
  static_assert(sizeof text == sizeof ns_);
  std::memcpy(ns_, &text, sizeof text);
  size_ = kText;
}

KeptRev::KeptRev(std::string_view text) {
  // The size must stay below kText: 4294967295 would be taken for the mark, so that text goes to
  // the heap.
  if (auto n = revNumbers(text); n && n->second < kText) {
    ns_[0] = static_cast<uint32_t>(n->first);
    ns_[1] = static_cast<uint32_t>(n->first >> 32);
    size_ = static_cast<uint32_t>(n->second);
  } else if (!text.empty()) {
    setHeapText(new std::string(text));
  }
}

// The member defaults apply first, so the assignment finds a null address to delete.
KeptRev::KeptRev(KeptRev&& o) noexcept { *this = std::move(o); }

KeptRev& KeptRev::operator=(KeptRev&& o) noexcept {
  if (this == &o) return *this;
  delete heapText();
  std::memcpy(ns_, o.ns_, sizeof ns_);
  size_ = o.size_;
  // Leaves o empty, or both objects would delete the same string.
  o.setHeapText(nullptr);
  return *this;
}

KeptRev::~KeptRev() { delete heapText(); }

bool KeptRev::operator==(std::string_view text) const {
  if (size_ == kText) {
    const std::string* own = heapText();
    return own != nullptr ? *own == text : text.empty();
  }
  // Each pair of numbers has one accepted spelling, so equal numbers mean equal texts.
  auto n = revNumbers(text);
  return n && n->first == ns() && n->second == size_;
}

// The view points into buf or into this object's string, so it must not outlive either.
std::string_view KeptRev::text(Buffer& buf) const {
  if (size_ == kText) {
    const std::string* own = heapText();
    return own != nullptr ? std::string_view(*own) : std::string_view();
  }
  // 20 digits at most for the first number, then the dash, then 10 at most.
  char* at = std::to_chars(buf.data(), buf.data() + 20, ns()).ptr;
  *at++ = '-';
  at = std::to_chars(at, buf.data() + buf.size(), size_).ptr;
  return {buf.data(), static_cast<size_t>(at - buf.data())};
}

std::string KeptRev::str() const {
  Buffer buf;
  return std::string(text(buf));
}

}  // namespace tessary
