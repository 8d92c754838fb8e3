/*
 * Turns PDF bytes into tokens, and tokens into Value trees. token() cuts the next token from pos_,
 * and value() takes a token already read and pulls in the rest of that value, calling itself for
 * array elements and dictionary entries. Numbers need up to two tokens of lookahead, because "12 0
 * R" and "12 0 obj" begin like plain integers. Tokens read too far go onto stack_, which token()
 * empties, last in first out, before it reads more bytes.
 */
#include "pagegraft/lexer.h"

#include <charconv>
#include <cstdlib>

namespace tessary::pagegraft {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool endsToken(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
      return true;
    default:
      return false;
  }
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// from_chars takes a leading "-" but no "+", so one "+" is stripped first. *out can change even
// when the result is false: "12ab" stores 12.
bool parseInt(std::string_view s, int64_t* out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool isNumberText(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  if (s.empty()) return false;
  if (s[0] == '+' || s[0] == '-') {
    s.remove_prefix(1);
    if (s.empty()) return false;
  }
  // "0x1F" counts as a number here, but parseInt refuses it, so value() turns it into a Real
  // through strtod.
  if (s.size() >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    for (char c : s.substr(2)) {
      if (!isHex(c)) return false;
    }
    return true;
  }
  bool seenE = false, seenDot = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') continue;
    if (c == '.') {
      // A dot can't end the number, follow an exponent or appear twice: ".5" passes, "5." and
      // "1.2.3" don't.
      if (seenE || (seenDot && i > 0) || i + 1 == s.size()) return false;
      seenDot = true;
    } else if (c == 'e' || c == 'E') {
      // An exponent needs something on both sides and takes no sign: "1e5" passes, "1e-5" is
      // refused at the "-".
      if (i == 0 || seenE || i + 1 == s.size()) return false;
      seenE = true;
    } else {
      return false;
    }
  }
  return true;
}

void Lexer::skipWhitespace() {
  while (pos_ < data_.size() && isSpace(data_[pos_])) ++pos_;
}

void Lexer::skipEndOfLine() {
  if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
  // Only one line end is taken: a second LF is already stream data, and skipping it would shift
  // the bytes that /Length counts.
  if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
}

std::string_view Lexer::take(std::size_t n) {
  std::string_view v = data_.substr(pos_, n);
  pos_ += v.size();
  return v;
}

Result<std::string> Lexer::token() {
  if (!stack_.empty()) {
    std::string t = std::move(stack_.back());
    stack_.pop_back();
    return t;
  }
  for (;;) {
    skipWhitespace();
    if (pos_ >= data_.size()) return std::string();
    char c = data_[pos_++];
    if (c == '%') {
      while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
      if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
      if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
      continue;
    }
    if (c == '<' || c == '>') {
      if (pos_ < data_.size() && data_[pos_] == c) {
        ++pos_;
        return std::string(2, c);
      }
      return std::string(1, c);
    }
    if (c == '(' || c == ')' || c == '[' || c == ']') return std::string(1, c);
    std::size_t start = pos_ - 1;
    while (pos_ < data_.size() && !endsToken(data_[pos_])) ++pos_;
    if (pos_ >= data_.size()) return failMsg("Failed to read byte");
    return std::string(data_.substr(start, pos_ - start));
  }
}

Result<Value> Lexer::value(const std::string& t, int depth) {
  if (depth > kMaxDepth) return failMsg("Values are nested too deeply");
  Value v;
  // The text between the outer parentheses is kept raw, escapes included. Skipping the character
  // after a backslash keeps "\)" from closing the string, and nest lets balanced pairs through:
  // (a\)b(c)) gives a\)b(c).
  if (t == "(") {
    v.type = Kind::String;
    int nest = 1;
    std::size_t start = pos_;
    for (;;) {
      if (pos_ >= data_.size()) return failMsg("Failed to read byte");
      char c = data_[pos_++];
      if (c == '\\') {
        if (pos_ >= data_.size()) return failMsg("Failed to read byte");
        ++pos_;
      } else if (c == '(') {
        ++nest;
      } else if (c == ')') {
        if (--nest == 0) break;
      }
    }
    v.str.assign(data_.substr(start, pos_ - 1 - start));
    return v;
  }
  if (t == "<") {
    v.type = Kind::HexString;
    std::size_t end = data_.find('>', pos_);
    if (end == std::string_view::npos) return failMsg("Failed to read byte");
    v.str.assign(data_.substr(pos_, end - pos_));
    pos_ = end + 1;
    return v;
  }
  if (t == "[") {
    v.type = Kind::Array;
    for (;;) {
      auto tok = token();
      if (!tok) return std::unexpected(tok.error());
      if (*tok == "]") return v;
      if (tok->empty()) return failMsg("Token is empty");
      auto el = value(*tok, depth + 1);
      if (!el) return fail(Error::wrap("Failed to read value for token: " + *tok, el.error()));
      v.array.push_back(std::move(*el));
    }
  }
  if (t == "<<") {
    v.type = Kind::Dictionary;
    for (;;) {
      auto key = token();
      if (!key) return std::unexpected(key.error());
      if (*key == ">>") return v;
      if (key->empty()) return failMsg("Token is empty");
      auto tok = token();
      if (!tok) return std::unexpected(tok.error());
      if (tok->empty()) return failMsg("Token is empty");
      Value el;
      // A key directly followed by ">>" gets ">>" as its Token value, and that same token closes
      // the dictionary.
      bool end = *tok == ">>";
      if (end) {
        el.type = Kind::Token;
        el.str = *tok;
      } else {
        auto r = value(*tok, depth + 1);
        if (!r) return fail(Error::wrap("Failed to read value for token: " + *tok, r.error()));
        el = std::move(*r);
      }
      bool replaced = false;
      // A repeated key overwrites the earlier value in place, so <</A 1 /B 2 /A 3>> gives /A 3,
      // then /B 2.
      for (auto& [k, old] : v.dict) {
        if (k == *key) {
          old = std::move(el);
          replaced = true;
          break;
        }
      }
      if (!replaced) v.dict.emplace_back(*key, std::move(el));
      if (end) return v;
    }
  }
  if (t == "stream") return failMsg("Stream not implemented");
  // In "[1 2 3]" the 1 reads ahead to "2" and "3", finds no R or obj, and puts back "3" and then
  // "2" so that they return in order. Lookahead stops at the first token that isn't a number, so
  // after a put-back "(" pos_ still stands at the string's first byte.
  if (isNumberText(t)) {
    auto second = token();
    if (!second) return std::unexpected(second.error());
    if (isNumberText(*second)) {
      auto third = token();
      if (!third) return std::unexpected(third.error());
      if (*third == "R" || *third == "obj") {
        v.type = *third == "R" ? Kind::Reference : Kind::ObjDec;
        parseInt(t, &v.id);
        parseInt(*second, &v.gen);
        return v;
      }
      putBack(std::move(*third));
    }
    putBack(std::move(*second));
    int64_t n = 0;
    // An integer too large for 64 bits fails parseInt and becomes a Real. Text that strtod can't
    // read to its end counts as 0.
    if (parseInt(t, &n)) {
      v.type = Kind::Numeric;
      v.i = n;
      v.real = static_cast<double>(n);
    } else {
      v.type = Kind::Real;
      const char* s = t.c_str();
      char* end = nullptr;
      double d = std::strtod(s, &end);
      v.real = (end && *end == '\0') ? d : 0;
    }
    return v;
  }
  if (t == "true" || t == "false") {
    v.type = Kind::Boolean;
    v.b = t == "true";
    return v;
  }
  if (t == "null") return v;
  v.type = Kind::Token;
  v.str = t;
  return v;
}

}  // namespace tessary::pagegraft
