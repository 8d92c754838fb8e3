#include "shared/core/keptrev.h"

#include <charconv>
#include <optional>
#include <utility>

namespace tessary {
namespace {

// "<ns>-<size>", each a number without leading zeros, as the two numbers.
std::optional<std::pair<uint64_t, uint64_t>> revNumbers(std::string_view text) {
  size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view t) -> std::optional<uint64_t> {
    if (t.empty() || (t.size() > 1 && t[0] == '0')) return std::nullopt;
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return n;
  };
  auto a = number(text.substr(0, dash)), b = number(text.substr(dash + 1));
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

}  // namespace

KeptRev::KeptRev(std::string_view text) {
  if (auto n = revNumbers(text); n && n->first != kText) {
    ns_ = n->first;
    size_ = n->second;
  } else if (!text.empty()) {
    text_ = new std::string(text);
  }
}

KeptRev::KeptRev(KeptRev&& o) noexcept { *this = std::move(o); }

KeptRev& KeptRev::operator=(KeptRev&& o) noexcept {
  if (this == &o) return *this;
  if (ns_ == kText) delete text_;
  ns_ = std::exchange(o.ns_, kText);
  if (ns_ == kText) {
    text_ = std::exchange(o.text_, nullptr);
  } else {
    size_ = o.size_;
    o.text_ = nullptr;
  }
  return *this;
}

KeptRev::~KeptRev() {
  if (ns_ == kText) delete text_;
}

bool KeptRev::operator==(std::string_view text) const {
  if (ns_ == kText) return text_ != nullptr ? *text_ == text : text.empty();
  auto n = revNumbers(text);
  return n && n->first == ns_ && n->second == size_;
}

std::string_view KeptRev::text(Buffer& buf) const {
  if (ns_ == kText) return text_ != nullptr ? std::string_view(*text_) : std::string_view();
  char* end = std::to_chars(buf.data(), buf.data() + buf.size(), ns_).ptr;
  *end++ = '-';
  end = std::to_chars(end, buf.data() + buf.size(), size_).ptr;
  return {buf.data(), static_cast<size_t>(end - buf.data())};
}

std::string KeptRev::str() const {
  Buffer buf;
  return std::string(text(buf));
}

}  // namespace tessary
