// An iterative parser: nesting lives on a heap stack, so hostile input can never overflow the
// call stack, and the depth limit is the only bound on it.

#include <algorithm>
#include <array>
#include <cstring>

#include "shared/core/utf8.h"
#include "shared/json/json.h"

namespace tessary::json {

namespace {

// Values are copied, compared, encoded and destroyed recursively; this many levels stay far
// inside a thread's stack even in sanitizer builds.
constexpr std::size_t kHardMaxDepth = 2000;

// Bytes copied unchanged inside a string: printable ASCII except '"' and '\\'.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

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

}  // namespace

class Parser {
 public:
  Parser(std::string_view text, const ParseOptions& opts)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), opts_(opts) {}

  Result<Value> run();

 private:
  void skipSpace() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  bool setError(std::string what);
  bool unexpected(const char* expected);
  bool parseString(std::string& out);
  bool parseEscape(std::string& out);
  bool readHex4(const char* at, char32_t& cp) const;
  bool parseNumber(Value& v);
  bool parseLiteral(Value& v);
  // Parses `"key":` and gives the slot for the member's value (a later duplicate wins).
  bool parseMemberKey(Object& obj, Value*& slot);

  const char* begin_;
  const char* p_;
  const char* end_;
  const ParseOptions& opts_;
  std::string key_;  // reused for every member key
  std::string error_;
};

bool Parser::setError(std::string what) {
  error_ = "invalid JSON at byte " + std::to_string(offset()) + ": " + what;
  return false;
}

bool Parser::unexpected(const char* expected) {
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

bool Parser::readHex4(const char* at, char32_t& cp) const {
  if (end_ - at < 4) return false;
  cp = 0;
  for (int i = 0; i < 4; ++i) {
    int h = hexValue(at[i]);
    if (h < 0) return false;
    cp = cp << 4 | static_cast<char32_t>(h);
  }
  return true;
}

bool Parser::parseEscape(std::string& out) {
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
  text::appendRune(out, cp);
  return true;
}

bool Parser::parseString(std::string& out) {
  ++p_;  // opening quote
  for (;;) {
    const char* run = p_;
    while (p_ < end_ && kPlain[static_cast<unsigned char>(*p_)]) ++p_;
    out.append(run, p_);
    if (p_ == end_) return setError("the input ends inside a string");
    unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c == '\\') {
      if (!parseEscape(out)) return false;
    } else if (c < 0x20) {
      return setError("a control character must be escaped inside a string");
    } else {
      text::Rune r = text::decodeRune(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
      if (!r.ok) return setError("invalid UTF-8 inside a string");
      out.append(p_, r.len);
      p_ += r.len;
    }
  }
}

bool Parser::parseNumber(Value& v) {
  const char* start = p_;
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
  v.v_.emplace<Value::kNumber>(start, p_);
  return true;
}

bool Parser::parseLiteral(Value& v) {
  auto match = [&](std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    return true;
  };
  if (match("true")) {
    v.v_.emplace<Value::kBool>(true);
  } else if (match("false")) {
    v.v_.emplace<Value::kBool>(false);
  } else if (match("null")) {
    v.v_.emplace<Value::kNull>();
  } else {
    return unexpected("a value");
  }
  return true;
}

bool Parser::parseMemberKey(Object& obj, Value*& slot) {
  skipSpace();
  if (p_ == end_ || *p_ != '"') return unexpected("a member name in double quotes");
  key_.clear();
  if (!parseString(key_)) return false;
  skipSpace();
  if (p_ == end_ || *p_ != ':') return unexpected("':' after the member name");
  ++p_;
  auto it = obj.lower_bound(key_);
  if (it != obj.end() && it->first == key_) {
    it->second = Value();
    slot = &it->second;
  } else {
    slot = &obj.emplace_hint(it, key_, Value())->second;
  }
  return true;
}

Result<Value> Parser::run() {
  if (opts_.maxBytes != 0 && static_cast<std::size_t>(end_ - begin_) > opts_.maxBytes) {
    return tessary::fail(
        ErrTooBig, "the JSON input is larger than the limit of " + std::to_string(opts_.maxBytes) + " bytes");
  }
  std::size_t maxDepth = std::min(opts_.maxDepth, kHardMaxDepth);
  Value root;
  // The open containers; each pointer stays valid because only the innermost one grows.
  std::vector<Value*> stack;
  Value* slot = &root;
  bool done = false;
  while (!done) {
    skipSpace();
    if (p_ == end_) {
      unexpected("a value");
      return failMsg(error_);
    }
    bool ok = true;
    switch (*p_) {
      case '{':
      case '[': {
        if (stack.size() >= maxDepth) {
          setError("values are nested more than " + std::to_string(maxDepth) + " levels deep");
          return failMsg(error_);
        }
        bool isObject = *p_ == '{';
        ++p_;
        skipSpace();
        if (isObject) {
          Object& obj = slot->v_.emplace<Value::kObject>();
          if (p_ < end_ && *p_ == '}') {
            ++p_;
            break;
          }
          stack.push_back(slot);
          if (!parseMemberKey(obj, slot)) return failMsg(error_);
        } else {
          Array& arr = slot->v_.emplace<Value::kArray>();
          if (p_ < end_ && *p_ == ']') {
            ++p_;
            break;
          }
          stack.push_back(slot);
          slot = &arr.emplace_back();
        }
        continue;  // parse the first element into the new slot
      }
      case '"':
        ok = parseString(slot->v_.emplace<Value::kString>());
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
      case '9':
        ok = parseNumber(*slot);
        break;
      default:
        ok = parseLiteral(*slot);
        break;
    }
    if (!ok) return failMsg(error_);

    // A value is complete: go on in its container, closing finished containers.
    for (;;) {
      if (stack.empty()) {
        done = true;
        break;
      }
      Value* top = stack.back();
      skipSpace();
      if (Object* obj = std::get_if<Value::kObject>(&top->v_)) {
        if (p_ < end_ && *p_ == ',') {
          ++p_;
          if (!parseMemberKey(*obj, slot)) return failMsg(error_);
          break;
        }
        if (p_ < end_ && *p_ == '}') {
          ++p_;
          stack.pop_back();
          continue;
        }
        unexpected("',' or '}' after an object member");
        return failMsg(error_);
      }
      Array& arr = std::get<Value::kArray>(top->v_);
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        slot = &arr.emplace_back();
        break;
      }
      if (p_ < end_ && *p_ == ']') {
        ++p_;
        stack.pop_back();
        continue;
      }
      unexpected("',' or ']' after an array element");
      return failMsg(error_);
    }
  }
  if (!opts_.firstValueOnly) {
    skipSpace();
    if (p_ != end_) {
      setError("unexpected data after the JSON value");
      return failMsg(error_);
    }
  }
  return root;
}

Result<Value> parse(std::string_view text, ParseOptions opts) { return Parser(text, opts).run(); }

}  // namespace tessary::json
