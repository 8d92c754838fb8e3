/*
 * Turns values into JSON text by two routes that share the string, number and newline helpers.
 * encodeValue walks a Value tree recursively and writes members in the object's own order, while
 * Writer emits text as its calls come, with one flag for each open container to place commas. Text
 * that is already encoded is copied as it is, or goes through appendIndented when the options ask
 * for a new layout or shorter numbers. Writer relies on its caller to pair each begin with its end
 * and to follow each key with one value.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "shared/core/utf8.h"
#include "shared/json/detail.h"
#include "shared/json/json.h"

namespace tessary::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    default:
      break;
  }
  char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
  out.append(u, 6);
}

// A string literal, with `lead` written before it and `trail` after it (0: none) so that a plain
// string, the common case, is one copy: a member's ',' and its name's ':' come with it.
template <bool Html>
void appendQuotedAs(std::string& out, std::string_view s, char lead, char trail) {
  const char* p = s.data();
  const char* end = p + s.size();
  p = detail::plainEnd<Html>(s.data(), p, end);
  if (p == end) {
    std::size_t at = out.size();
    // Two quotes plus the optional bytes: "ab" with a leading ',' and a trailing ':' adds 2 + 2 +
    // 1 + 1 = 6 bytes. The lambda must fill exactly this many after the old text.
    std::size_t size = at + s.size() + 2 + (lead != 0) + (trail != 0);
    out.resize_and_overwrite(size, [&](char* d, std::size_t) {
      d += at;
      if (lead != 0) *d++ = lead;
      *d++ = '"';
      // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
      if (!s.empty()) std::memcpy(d, s.data(), s.size());
      d += s.size();
      *d++ = '"';
      if (trail != 0) *d = trail;
      return size;
    });
    return;
  }
  if (lead != 0) out.push_back(lead);
  out.push_back('"');
  const char* start = s.data();  // the bytes not yet written
  while (p != end) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      text::Rune r = text::decodeRune(std::string_view(p, static_cast<std::size_t>(end - p)));
      // A valid character needs no escape, so start stays where it is and the bytes go out later
      // with the run around them.
      if (r.ok && r.cp != 0x2028 && r.cp != 0x2029) {
        p = detail::plainEnd<Html>(s.data(), p + r.len, end);
        continue;
      }
      out.append(start, p);
      // Line and paragraph separators end lines in JavaScript source, so they are always escaped.
      out += !r.ok ? "\\ufffd" : r.cp == 0x2028 ? "\\u2028" : "\\u2029";
      p += r.len;
    } else {
      out.append(start, p);
      appendEscape(out, c);
      ++p;
    }
    start = p;
    p = detail::plainEnd<Html>(s.data(), p, end);
  }
  out.append(start, end);
  out.push_back('"');
  if (trail != 0) out.push_back(trail);
}

void appendQuoted(std::string& out, std::string_view s, bool escapeHtml, char lead, char trail) {
  // The option is turned into a template argument once here, so the scan does not test it for
  // every byte.
  if (escapeHtml) {
    appendQuotedAs<true>(out, s, lead, trail);
  } else {
    appendQuotedAs<false>(out, s, lead, trail);
  }
}

void newline(std::string& out, int indent, std::size_t depth) {
  out.push_back('\n');
  out.append(depth * static_cast<std::size_t>(indent), ' ');
}

// A number text in the stored records' form: a whole number that fits 64 bits as it is, anything
// else through the double it reads as, in its shortest form.
void appendShortestNumber(std::string& out, std::string_view text) {
  // Whole numbers stay out of the double path because a double holds every integer exactly only up
  // to 2^53; 12345678901234567 would come out with a different last digit.
  bool integer = !text.empty() && text.find_first_of(".eE") == std::string_view::npos;
  if (integer) {
    std::int64_t n = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
      out += text;
      return;
    }
  }
  // A fraction or exponent is normalised here: 1.50 becomes 1.5 and 1e2 becomes 100.
  double d = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), d);
  // Tiny numbers read as 0 (out of range, but finite).
  if ((r.ec == std::errc() || r.ec == std::errc::result_out_of_range) && std::isfinite(d)) {
    out += formatDouble(d);
  } else {
    out += text;
  }
}

bool numberByte(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

void encodeValue(std::string& out, const Value& v, const EncodeOptions& opts, std::size_t depth) {
  switch (v.type()) {
    case Type::Null:
      out += "null";
      return;
    case Type::Bool:
      out += v.asBool() ? "true" : "false";
      return;
    case Type::Number:
      if (opts.shortestNumbers) {
        appendShortestNumber(out, v.numberText());
      } else {
        out += v.numberText();
      }
      return;
    case Type::String:
      appendQuoted(out, v.str(), opts.escapeHtml, 0, 0);
      return;
    case Type::Raw:
      // Raw text is spliced in untouched unless the options need it read again; depth makes its
      // lines follow the indentation of the value around it.
      if (opts.indent > 0 || opts.shortestNumbers) {
        detail::appendIndented(out, v.rawText(), opts, depth);
      } else {
        out += v.rawText();
      }
      return;
    case Type::Array: {
      const Array& a = v.array();
      if (a.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const Value& e : a) {
        if (!first) out.push_back(',');
        first = false;
        if (opts.indent > 0) newline(out, opts.indent, depth + 1);
        encodeValue(out, e, opts, depth + 1);
      }
      if (opts.indent > 0) newline(out, opts.indent, depth);
      out.push_back(']');
      return;
    }
    case Type::Object: {
      const Object& o = v.object();
      if (o.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [k, e] : o) {
        if (opts.indent > 0) {
          if (!first) out.push_back(',');
          newline(out, opts.indent, depth + 1);
          appendQuoted(out, k, opts.escapeHtml, 0, 0);
          out += ": ";
        } else {
          // The comma and colon travel with the name so that a plain name is appended in one step.
          // The first member passes 0 and gets no comma.
          appendQuoted(out, k, opts.escapeHtml, first ? 0 : ',', ':');
        }
        first = false;
        encodeValue(out, e, opts, depth + 1);
      }
      if (opts.indent > 0) newline(out, opts.indent, depth);
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

void appendQuoted(std::string& out, std::string_view s, bool escapeHtml) {
  appendQuoted(out, s, escapeHtml, 0, 0);
}

void detail::appendIndented(std::string& out, std::string_view json, const EncodeOptions& opts,
                            std::size_t depth) {
  const int indent = opts.indent;
  bool needIndent = false;
  for (std::size_t i = 0; i < json.size();) {
    char c = json[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    // The line break after an opening bracket waits until a byte other than a closing bracket is
    // seen, so both {} and { } come out as {}. Depth rises only here, not at the bracket itself.
    if (needIndent && c != ']' && c != '}') {
      needIndent = false;
      ++depth;
      if (indent > 0) newline(out, indent, depth);
    }
    if (c == '"') {
      // A backslash skips two bytes, so an escaped quote does not end the string. That step can
      // pass the end of the text, hence the min below.
      std::size_t j = i + 1;
      while (j < json.size() && json[j] != '"') j += json[j] == '\\' ? 2 : 1;
      std::string_view lit = json.substr(i, std::min(j + 1, json.size()) - i);
      i += lit.size();
      if (opts.shortestNumbers) {
        // The string as it was escaped, quoted again with these options.
        if (auto v = parse(lit); v && v->isString()) {
          appendQuoted(out, v->str(), opts.escapeHtml);
          continue;
        }
      }
      out += lit;
      continue;
    }
    if (opts.shortestNumbers && (c == '-' || (c >= '0' && c <= '9'))) {
      std::size_t j = i;
      while (j < json.size() && numberByte(json[j])) ++j;
      appendShortestNumber(out, json.substr(i, j - i));
      i = j;
      continue;
    }
    switch (c) {
      case '{':
      case '[':
        out.push_back(c);
        needIndent = true;  // at the next byte, unless it closes an empty container
        break;
      case ',':
        out.push_back(c);
        if (indent > 0) newline(out, indent, depth);
        break;
      case ':':
        out += indent > 0 ? ": " : ":";
        break;
      case '}':
      case ']':
        // An empty container never raised the depth, so closing it must not lower it.
        if (needIndent) {
          needIndent = false;
        } else {
          // Depth is unsigned, so lowering it at 0 would wrap to a huge indentation.
          depth = depth > 0 ? depth - 1 : depth;
          if (indent > 0) newline(out, indent, depth);
        }
        out.push_back(c);
        break;
      default:
        // Takes the letters of true, false and null one at a time, and also number bytes when
        // numbers are not being shortened.
        out.push_back(c);
    }
    ++i;
  }
}

void encodeTo(std::string& out, const Value& v, EncodeOptions opts) { encodeValue(out, v, opts, 0); }

std::string encode(const Value& v, EncodeOptions opts) {
  std::string out;
  encodeValue(out, v, opts, 0);
  return out;
}

// ---- Writer ----

void Writer::newline(std::size_t depth) {
  if (opts_.indent > 0) json::newline(out_, opts_.indent, depth);
}

// Each entry of empty_ stands for an open container and is true until something is written in it.
// After a key there is nothing to do, as key has already placed the comma, the line break and the
// colon. At the top level no separator is written.
void Writer::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) out_.push_back(',');
  empty_.back() = false;
  newline(empty_.size());
}

Writer& Writer::beginObject() {
  beforeValue();
  out_.push_back('{');
  empty_.push_back(true);
  return *this;
}

Writer& Writer::beginArray() {
  beforeValue();
  out_.push_back('[');
  empty_.push_back(true);
  return *this;
}

Writer& Writer::endObject() {
  bool wasEmpty = empty_.empty() || empty_.back();
  if (!empty_.empty()) empty_.pop_back();
  // The level is popped first, so the closing bracket lines up with the line that opened the
  // container; an empty one closes on the same line.
  if (!wasEmpty) newline(empty_.size());
  out_.push_back('}');
  return *this;
}

Writer& Writer::endArray() {
  bool wasEmpty = empty_.empty() || empty_.back();
  if (!empty_.empty()) empty_.pop_back();
  if (!wasEmpty) newline(empty_.size());
  out_.push_back(']');
  return *this;
}

Writer& Writer::key(std::string_view k) {
  char comma = 0;
  if (!empty_.empty()) {
    if (!empty_.back()) comma = ',';
    empty_.back() = false;
  }
  // Tells the next beforeValue that this value belongs to the key; without it a comma would follow
  // the colon.
  afterKey_ = true;
  if (opts_.indent == 0) {
    appendQuoted(out_, k, opts_.escapeHtml, comma, ':');
    return *this;
  }
  if (comma != 0) out_.push_back(comma);
  newline(empty_.size());
  appendQuoted(out_, k, opts_.escapeHtml, 0, 0);
  out_ += ": ";
  return *this;
}

Writer& Writer::null() {
  beforeValue();
  out_ += "null";
  return *this;
}

Writer& Writer::value(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::value(double d) {
  beforeValue();
  // JSON has no NaN or infinity, so these are written as null.
  if (std::isfinite(d)) {
    detail::appendDouble(out_, d);
  } else {
    out_ += "null";
  }
  return *this;
}

Writer& Writer::value(std::string_view s) {
  char comma = 0;
  // Without indentation the comma can be copied together with the string. This branch does the
  // work of beforeValue, so it must clear the flag itself.
  if (opts_.indent == 0 && !afterKey_ && !empty_.empty()) {
    // An element: its ',' comes with it.
    if (!empty_.back()) comma = ',';
    empty_.back() = false;
  } else {
    beforeValue();
  }
  appendQuoted(out_, s, opts_.escapeHtml, comma, 0);
  return *this;
}

Writer& Writer::value(const Value& v) {
  beforeValue();
  // The number of open containers is the nesting depth, which keeps the lines of the inserted
  // value aligned with the rest.
  encodeValue(out_, v, opts_, empty_.size());
  return *this;
}

Writer& Writer::raw(std::string_view bytes) {
  beforeValue();
  if (opts_.indent > 0 || opts_.shortestNumbers) {
    detail::appendIndented(out_, bytes, opts_, empty_.size());
  } else {
    out_ += bytes;
  }
  return *this;
}

Writer& Writer::number(std::string_view text) {
  beforeValue();
  // The text goes out unchanged even with shortestNumbers set, so the caller must pass a valid
  // JSON number.
  out_ += text;
  return *this;
}

}  // namespace tessary::json
