// The strict parser and the validate-only checks, one walk over the text with three trees: one
// builds the values, one keeps only the kinds of the open containers, one also keeps where the
// members of the outer two objects lie.

#include <algorithm>
#include <bitset>
#include <cstring>

#include "shared/core/utf8.h"
#include "shared/json/detail.h"
#include "shared/json/json.h"
#include "shared/json/rawmember.h"

namespace tessary::json {

namespace {

// Values are copied, compared, encoded and destroyed recursively; this many levels stay far
// inside a thread's stack even in sanitizer builds.
constexpr std::size_t kHardMaxDepth = 2000;

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The character a one-letter escape stands for; 0 when there is none.
char unescape(char e) {
  switch (e) {
    case '"':
    case '\\':
    case '/':
      return e;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// Gathers nothing: the text of strings that are only checked.
struct NoText {
  void append(const char*, std::size_t) {}
  void push_back(char) {}
};

void appendRune(std::string& out, char32_t cp) { text::appendRune(out, cp); }
void appendRune(NoText&, char32_t) {}

// The tokens of the text: strings, numbers, literals and the punctuation between them. Strings
// go to an Out (a std::string, or NoText when only checked).
class Scanner {
 public:
  explicit Scanner(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  void skipSpace() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }
  bool atEnd() const { return p_ == end_; }
  char peek() const { return *p_; }  // not at the end
  bool next(char c) const { return p_ < end_ && *p_ == c; }
  // Steps over c when it comes next.
  bool take(char c) {
    if (!next(c)) return false;
    ++p_;
    return true;
  }
  void advance() { ++p_; }
  const char* pos() const { return p_; }

  bool setError(std::string what);
  bool unexpected(const char* expected);
  const std::string& error() const { return error_; }

  // At the opening quote.
  template <class Out>
  bool string(Out& out);
  // Steps over a number; the caller takes its text from where it began to pos().
  bool number();
  enum class Literal { True, False, Null };
  bool literal(Literal& lit);

 private:
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  template <class Out>
  bool escape(Out& out);
  bool readHex4(const char* at, char32_t& cp) const;

  const char* begin_;
  const char* p_;
  const char* end_;
  std::string error_;
};

bool Scanner::setError(std::string what) {
  error_ = "invalid JSON at byte " + std::to_string(offset()) + ": " + what;
  return false;
}

bool Scanner::unexpected(const char* expected) {
  if (p_ == end_) return setError(std::string("the input ends where ") + expected + " should follow");
  unsigned char c = static_cast<unsigned char>(*p_);
  std::string found;
  if (c >= 0x20 && c < 0x7f) {
    found = std::string("'") + static_cast<char>(c) + "'";
  } else {
    static const char kHex[] = "0123456789abcdef";
    found = std::string("byte 0x") + kHex[c >> 4] + kHex[c & 15];
  }
  return setError("expected " + std::string(expected) + ", found " + found);
}

bool Scanner::readHex4(const char* at, char32_t& cp) const {
  if (end_ - at < 4) return false;
  cp = 0;
  for (int i = 0; i < 4; ++i) {
    int h = hexValue(at[i]);
    if (h < 0) return false;
    cp = cp << 4 | static_cast<char32_t>(h);
  }
  return true;
}

template <class Out>
bool Scanner::escape(Out& out) {
  // p_ is at the backslash.
  if (end_ - p_ < 2) {
    p_ = end_;
    return unexpected("an escape character");
  }
  char e = p_[1];
  if (e != 'u') {
    char c = unescape(e);
    if (c == 0) {
      ++p_;
      return unexpected("an escape character (one of \"\\/bfnrtu)");
    }
    out.push_back(c);
    p_ += 2;
    return true;
  }
  char32_t cp;
  if (!readHex4(p_ + 2, cp)) return setError("\\u must be followed by four hex digits");
  p_ += 6;
  if (cp >= 0xD800 && cp < 0xE000) {
    // A surrogate pair forms one character; a surrogate on its own is U+FFFD.
    char32_t lo;
    if (cp < 0xDC00 && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u' && readHex4(p_ + 2, lo) &&
        lo >= 0xDC00 && lo < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
      p_ += 6;
    } else {
      cp = text::kReplacementChar;
    }
  }
  appendRune(out, cp);
  return true;
}

template <class Out>
[[gnu::always_inline]] inline bool Scanner::string(Out& out) {
  ++p_;  // opening quote
  // The text not yet given to out: plain bytes and whole characters.
  const char* run = p_;
  for (;;) {
    p_ = detail::plainEnd<false>(begin_, p_, end_);
    if (p_ == end_) return setError("the input ends inside a string");
    unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      out.append(run, static_cast<std::size_t>(p_ - run));
      ++p_;
      return true;
    }
    if (c == '\\') {
      out.append(run, static_cast<std::size_t>(p_ - run));
      if (!escape(out)) return false;
      run = p_;
    } else if (c < 0x20) {
      return setError("a control character must be escaped inside a string");
    } else {
      text::Rune r = text::decodeRune(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
      if (!r.ok) return setError("invalid UTF-8 inside a string");
      p_ += r.len;
    }
  }
}

bool Scanner::number() {
  if (*p_ == '-') ++p_;
  if (p_ < end_ && *p_ == '0') {
    ++p_;
  } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
    while (p_ < end_ && isDigit(*p_)) ++p_;
  } else {
    return unexpected("a digit");
  }
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_ || !isDigit(*p_)) return unexpected("a digit after the decimal point");
    while (p_ < end_ && isDigit(*p_)) ++p_;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !isDigit(*p_)) return unexpected("a digit in the exponent");
    while (p_ < end_ && isDigit(*p_)) ++p_;
  }
  return true;
}

bool Scanner::literal(Literal& lit) {
  auto match = [&](std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    return true;
  };
  if (match("true")) {
    lit = Literal::True;
  } else if (match("false")) {
    lit = Literal::False;
  } else if (match("null")) {
    lit = Literal::Null;
  } else {
    return unexpected("a value");
  }
  return true;
}

// `"key":` of an object member, then the tree's slot for its value.
template <class Tree>
bool memberKey(Scanner& s, Tree& t) {
  s.skipSpace();
  if (!s.next('"')) return s.unexpected("a member name in double quotes");
  if (!s.string(t.keyText())) return false;
  s.skipSpace();
  if (!s.take(':')) return s.unexpected("':' after the member name");
  t.member();
  return true;
}

// Walks one document, iteratively: nesting lives in the tree's own stack, so hostile input can
// never overflow the call stack. The tree hears of every value and container, and where each
// value ends (done, with the value's container innermost); the walk alone decides what is
// accepted, so parse and valid accept the same texts.
template <class Tree>
bool walk(Scanner& s, Tree& t, const ParseOptions& opts) {
  std::size_t maxDepth = std::min(opts.maxDepth, kHardMaxDepth);
  for (;;) {
    s.skipSpace();
    if (s.atEnd()) return s.unexpected("a value");
    switch (s.peek()) {
      case '{':
      case '[': {
        if (t.depth() >= maxDepth) {
          return s.setError("values are nested more than " + std::to_string(maxDepth) + " levels deep");
        }
        bool isObject = s.peek() == '{';
        s.advance();
        s.skipSpace();
        t.open(isObject);
        if (s.take(isObject ? '}' : ']')) break;
        t.enter(isObject);
        if (isObject) {
          if (!memberKey(s, t)) return false;
        } else {
          t.element();
        }
        continue;  // the first element goes into the new slot
      }
      case '"':
        if (!s.string(t.stringText())) return false;
        break;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': {
        const char* start = s.pos();
        if (!s.number()) return false;
        t.number(start, s.pos());
        break;
      }
      default: {
        Scanner::Literal lit;
        if (!s.literal(lit)) return false;
        if (lit == Scanner::Literal::Null)
          t.null();
        else
          t.boolean(lit == Scanner::Literal::True);
        break;
      }
    }

    // A value is complete: go on in its container, closing finished containers.
    t.done(s.pos());
    for (;;) {
      if (t.depth() == 0) {
        if (!opts.firstValueOnly) {
          s.skipSpace();
          if (!s.atEnd()) return s.setError("unexpected data after the JSON value");
        }
        return true;
      }
      s.skipSpace();
      if (t.inObject()) {
        if (s.take(',')) {
          if (!memberKey(s, t)) return false;
          break;
        }
        if (s.take('}')) {
          t.close();
          t.done(s.pos());
          continue;
        }
        return s.unexpected("',' or '}' after an object member");
      }
      if (s.take(',')) {
        t.element();
        break;
      }
      if (s.take(']')) {
        t.close();
        t.done(s.pos());
        continue;
      }
      return s.unexpected("',' or ']' after an array element");
    }
  }
}

// valid's tree: only the kinds of the open containers, without allocating.
class Checker {
 public:
  std::size_t depth() const { return depth_; }
  bool inObject() const { return objects_[depth_ - 1]; }
  void open(bool) {}
  void enter(bool isObject) { objects_[depth_++] = isObject; }  // depth_ < kHardMaxDepth here
  void close() { --depth_; }
  NoText& keyText() { return text_; }
  void member() {}
  void element() {}
  NoText& stringText() { return text_; }
  void number(const char*, const char*) {}
  void boolean(bool) {}
  void null() {}
  void done(const char*) {}

 private:
  std::bitset<kHardMaxDepth> objects_;
  std::size_t depth_ = 0;
  NoText text_;
};

// validMembers' tree: valid's, keeping the members of the top-level object and of the objects
// that are its members' values. A member's value starts after its ':' (and any spaces) and ends
// where the walk says it is done.
class MemberKeeper {
 public:
  MemberKeeper(const Scanner& s, std::vector<RawMember>& top, std::vector<NestedMember>& nested)
      : s_(s), top_(top), nested_(nested) {}

  std::size_t depth() const { return depth_; }
  bool inObject() const { return objects_[depth_ - 1]; }
  void open(bool) {}
  void enter(bool isObject) { objects_[depth_++] = isObject; }  // depth_ < kHardMaxDepth here
  void close() { --depth_; }
  std::string& keyText() {
    key_.clear();
    return key_;
  }
  void member() {
    if (depth_ == 1) {
      top_.push_back({key_, std::string_view(s_.pos(), 0)});
    } else if (depth_ == 2 && objects_[0] && objects_[1]) {
      nested_.push_back({top_.size() - 1, key_, std::string_view(s_.pos(), 0)});
    }
  }
  void element() {}
  NoText& stringText() { return text_; }
  void number(const char*, const char*) {}
  void boolean(bool) {}
  void null() {}
  void done(const char* end) {
    if (depth_ == 1 && objects_[0]) {
      finish(top_.back().raw, end);
    } else if (depth_ == 2 && objects_[0] && objects_[1]) {
      finish(nested_.back().raw, end);
    }
  }

 private:
  static void finish(std::string_view& raw, const char* end) {
    const char* b = raw.data();
    while (isSpace(*b)) ++b;  // a value follows its spaces before end
    raw = std::string_view(b, static_cast<std::size_t>(end - b));
  }

  const Scanner& s_;
  std::vector<RawMember>& top_;
  std::vector<NestedMember>& nested_;
  std::bitset<kHardMaxDepth> objects_;
  std::size_t depth_ = 0;
  std::string key_;  // reused for every member name
  NoText text_;
};

Status checkSize(std::string_view text, const ParseOptions& opts) {
  if (opts.maxBytes != 0 && text.size() > opts.maxBytes) {
    return tessary::fail(
        ErrTooBig, "the JSON input is larger than the limit of " + std::to_string(opts.maxBytes) + " bytes");
  }
  return ok();
}

}  // namespace

// parse's tree: the values themselves.
class Builder {
 public:
  Value root;

  std::size_t depth() const { return stack_.size(); }
  bool inObject() const { return stack_.back()->v_.index() == Value::kObject; }
  void open(bool isObject) {
    if (isObject)
      slot_->v_.emplace<Value::kObject>();
    else
      slot_->v_.emplace<Value::kArray>();
  }
  void enter(bool) { stack_.push_back(slot_); }
  void close() { stack_.pop_back(); }
  std::string& keyText() {
    key_.clear();
    return key_;
  }
  // The slot for the member named by keyText (a later duplicate wins).
  void member() {
    Object& obj = std::get<Value::kObject>(stack_.back()->v_);
    detail::KeyRef k{key_};
    // Records written in key order append every member: one comparison, no search.
    auto it = obj.end();
    if (!obj.empty() && !(std::prev(it)->first < k)) {
      it = obj.lower_bound(k);
      if (!(k < it->first)) {
        it->second = Value();
        slot_ = &it->second;
        return;
      }
    }
    slot_ = &obj.emplace_hint(it, key_, Value())->second;
  }
  void element() { slot_ = &std::get<Value::kArray>(stack_.back()->v_).emplace_back(); }
  std::string& stringText() { return slot_->v_.emplace<Value::kString>(); }
  void number(const char* b, const char* e) { slot_->v_.emplace<Value::kNumber>(b, e); }
  void boolean(bool b) { slot_->v_.emplace<Value::kBool>(b); }
  void null() { slot_->v_.emplace<Value::kNull>(); }
  void done(const char*) {}

 private:
  // The open containers; each pointer stays valid because only the innermost one grows.
  std::vector<Value*> stack_;
  Value* slot_ = &root;
  std::string key_;  // reused for every member key
};

Result<Value> parse(std::string_view text, ParseOptions opts) {
  if (auto st = checkSize(text, opts); !st) return std::unexpected(st.error());
  Scanner s(text);
  Builder b;
  if (!walk(s, b, opts)) return failMsg(s.error());
  return std::move(b.root);
}

bool valid(std::string_view text, ParseOptions opts) {
  if (!checkSize(text, opts)) return false;
  Scanner s(text);
  Checker c;
  return walk(s, c, opts);
}

bool validMembers(std::string_view text, std::vector<RawMember>& top, std::vector<NestedMember>& nested) {
  top.clear();
  nested.clear();
  bool ok = false;
  if (checkSize(text, {})) {
    Scanner s(text);
    MemberKeeper keeper(s, top, nested);
    ok = walk(s, keeper, {});
  }
  if (!ok) {
    top.clear();
    nested.clear();
  }
  return ok;
}

}  // namespace tessary::json
