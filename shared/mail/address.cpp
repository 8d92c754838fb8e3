/*
 * Takes one typed mailbox apart and gives back the bare address, or nothing when the text doesn't
 * fit. validEmail checks the bytes first, then parseMailbox runs a Parser that moves one position
 * through the text, first as a bare address and then, from the start again, as a name with an
 * address in angle brackets. The parser only views the text, which has to outlive it, while the
 * results are copies.
 */
#include "shared/mail/address.h"

#include "shared/core/utf8.h"

namespace tessary::mail {
namespace {

bool isAtext(unsigned char c) {
  if (c >= 0x80) return true;  // UTF-8 in names and local parts, as mail programs accept it
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  bool atEnd() const { return i_ >= s_.size(); }
  bool eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  size_t pos() const { return i_; }
  void reset(size_t p) { i_ = p; }

  // atext+, with dots between runs when dots is set (dot-atom); for phrases, dots may stand
  // anywhere (the obsolete form names still use: "J. Smith").
  std::optional<std::string> atom(bool dotAtom, bool looseDots) {
    size_t start = i_;
    // Starting as if a dot had just passed makes a dot-atom refuse a leading dot with the same
    // test that stops it at a double one.
    bool lastDot = true;
    while (i_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (isAtext(c)) {
        lastDot = false;
      } else if (c == '.' && (looseDots || (dotAtom && !lastDot))) {
        lastDot = true;
      } else {
        break;
      }
      ++i_;
    }
    if (i_ == start) return std::nullopt;
    std::string a(s_.substr(start, i_ - start));
    // In "a..b" the loop stops at the second dot and leaves "a.", which is refused here for its
    // last dot.
    if (dotAtom && !looseDots && (a.front() == '.' || a.back() == '.')) return std::nullopt;
    return a;
  }

  // A quoted string as written, quotes included.
  std::optional<std::string> quoted() {
    size_t start = i_;
    if (!eat('"')) return std::nullopt;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '"') {
        ++i_;
        return std::string(s_.substr(start, i_ - start));
      }
      if (c == '\\') {
        // A backslash takes the next character with it, so an escaped quote doesn't end the
        // string; with nothing after it the string is unfinished.
        if (i_ + 1 >= s_.size()) return std::nullopt;
        i_ += 2;
        continue;
      }
      ++i_;
    }
    return std::nullopt;
  }

  // local-part "@" domain, as written.
  std::optional<std::string> addrSpec() {
    skipSpace();
    std::optional<std::string> local = (i_ < s_.size() && s_[i_] == '"') ? quoted() : atom(true, false);
    if (!local || !eat('@')) return std::nullopt;
    auto domain = atom(true, false);
    if (!domain) return std::nullopt;
    skipSpace();
    return *local + "@" + *domain;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

std::optional<std::string> parseMailbox(std::string_view s) {
  Parser p(s);
  if (auto bare = p.addrSpec(); bare && p.atEnd()) return bare;
  p.reset(0);
  // display-name (optional) then angle-addr.
  p.skipSpace();
  while (!p.atEnd() && !p.eat('<')) {
    bool word = s[p.pos()] == '"' ? p.quoted().has_value() : p.atom(false, true).has_value();
    if (!word) return std::nullopt;
    p.skipSpace();
  }
  auto addr = p.addrSpec();
  if (!addr || !p.eat('>')) return std::nullopt;
  p.skipSpace();
  if (!p.atEnd()) return std::nullopt;
  return addr;
}

}  // namespace

bool hasControl(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

std::optional<std::string> validEmail(std::string_view s) {
  s = text::trimSpace(s);
  for (unsigned char c : s) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return std::nullopt;
  }
  if (!text::validUtf8(s)) return std::nullopt;
  auto addr = parseMailbox(s);
  if (!addr) return std::nullopt;
  // A quoted local part may hold an "@" itself, as in "a@b"@x.org, but a domain can't, so the last
  // one is the divider.
  size_t at = addr->rfind('@');
  if (at == std::string::npos || addr->find('.', at) == std::string::npos) return std::nullopt;
  return addr;
}

}  // namespace tessary::mail
