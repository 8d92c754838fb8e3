/*
 * Encodes JSON values as indented text and stores that text as records or plain files. encodeValue
 * walks a value tree, while a Raw value, which is already JSON text, is laid out by appendRaw
 * token by token. Both must give the same layout, so they share the number, string and line-break
 * helpers. The storing functions all write what qEncode returns and differ in the target and the
 * revision they pass; qWriter hands out a writer set to the same indent and escaping.
 */
#include "shared/records/qfile.h"

#include <charconv>
#include <cmath>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/store/files.h"
#include "shared/store/records.h"

namespace tessary::records {
namespace {

constexpr int kIndent = 2;

// A number text in the file form: an integer that fits 64 bits as it is, anything else through
// the double it reads as, in its shortest form.
void appendNumber(std::string& out, std::string_view text) {
  bool integer = !text.empty() && text.find_first_of(".eE") == std::string_view::npos;
  if (integer) {
    int64_t n = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must have been read and must fit: 9223372036854775807 is kept digit for
    // digit, one more goes through the double below and may lose digits.
    if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
      out += text;
      return;
    }
  }
  double d = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), d);
  if (r.ec == std::errc() && std::isfinite(d)) {
    out += json::formatDouble(d);
  } else if (r.ec == std::errc::result_out_of_range && std::isfinite(d)) {
    out += json::formatDouble(d);  // tiny numbers read as 0
  } else {
    out += text;
  }
}

void newline(std::string& out, std::size_t depth) {
  out.push_back('\n');
  out.append(depth * kIndent, ' ');
}

// Only finds where a number ends; it doesn't check that the bytes form a valid one.
bool numberByte(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Lays out already encoded JSON in the file form, keeping its member order.
void appendRaw(std::string& out, std::string_view json, std::size_t depth) {
  // Set by an opening bracket and settled by the next token. Putting off the line break this way
  // keeps "{ }" on one line as "{}", while {"a":1} gets its member on a line of its own, one level
  // deeper.
  bool needIndent = false;
  for (std::size_t i = 0; i < json.size();) {
    char c = json[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    if (needIndent && c != ']' && c != '}') {
      needIndent = false;
      newline(out, ++depth);
    }
    if (c == '"') {
      // The string as it was escaped, re-quoted so that <, > and & are escaped too.
      std::size_t j = i + 1;
      while (j < json.size() && json[j] != '"') j += json[j] == '\\' ? 2 : 1;
      // The scan skips a backslash together with the byte after it, so an escaped quote doesn't
      // end the string. lit includes both quotes, as the parser needs them.
      std::string_view lit = json.substr(i, j + 1 - i);
      auto v = json::parse(lit);
      if (v && v->isString()) {
        json::appendQuoted(out, v->str(), true);
      } else {
        // A literal that doesn't parse is written as it stands rather than dropped.
        out += lit;
      }
      i = j + 1;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t j = i;
      while (j < json.size() && numberByte(json[j])) ++j;
      appendNumber(out, json.substr(i, j - i));
      i = j;
      continue;
    }
    switch (c) {
      case '{':
      case '[':
        out.push_back(c);
        needIndent = true;
        break;
      case ',':
        out.push_back(c);
        newline(out, depth);
        break;
      case ':':
        out += ": ";
        break;
      case '}':
      case ']':
        if (needIndent) {
          needIndent = false;
        } else {
          // depth is unsigned, so a closing bracket without an opening one must not take it below
          // 0.
          newline(out, depth > 0 ? --depth : depth);
        }
        out.push_back(c);
        break;
      default:
        // The letters of true, false and null pass through here one at a time.
        out.push_back(c);
    }
    ++i;
  }
}

void encodeValue(std::string& out, const json::Value& v, std::size_t depth) {
  switch (v.type()) {
    case json::Type::Null:
      out += "null";
      return;
    case json::Type::Bool:
      out += v.asBool() ? "true" : "false";
      return;
    case json::Type::Number:
      appendNumber(out, v.numberText());
      return;
    case json::Type::String:
      json::appendQuoted(out, v.str(), true);
      return;
    case json::Type::Raw:
      // Starts at the current depth, so the lines of the raw text are indented to match the value
      // around it.
      appendRaw(out, v.rawText(), depth);
      return;
    case json::Type::Array: {
      const auto& a = v.array();
      // Handled apart because the loop form would put a line break between the brackets; appendRaw
      // keeps empty ones closed too.
      if (a.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i > 0) out.push_back(',');
        newline(out, depth + 1);
        encodeValue(out, a[i], depth + 1);
      }
      newline(out, depth);
      out.push_back(']');
      return;
    }
    case json::Type::Object: {
      const auto& o = v.object();
      if (o.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [k, e] : o) {
        if (!first) out.push_back(',');
        first = false;
        newline(out, depth + 1);
        json::appendQuoted(out, k, true);
        out += ": ";
        encodeValue(out, e, depth + 1);
      }
      newline(out, depth);
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

// Reads the program's own clock, so a clock fixed by a test shows in the stamp.
std::string qNow() { return timefmt::formatUtcMillis(tessary::now()); }

std::string qEncode(const json::Value& v) {
  std::string out;
  encodeValue(out, v, 0);
  return out;
}

json::Writer qWriter() { return json::Writer({.indent = kIndent, .escapeHtml = true}); }

// AnyRev replaces the record whatever its stored revision is, and the string that Put returns is
// dropped; callers learn only of success or the error.
Status qPut(const std::string& dataDir, const store::Coll& c, const std::string& id, const json::Value& v) {
  auto r = store::Put(dataDir, c, id, qEncode(v), store::AnyRev, "");
  if (!r) return fail(r.error());
  return ok();
}

Result<std::string> qPutIf(const std::string& dataDir, const store::Coll& c, const std::string& id,
                           const json::Value& v, std::string_view ifRev) {
  // Passes the caller's revision where qPut passes AnyRev, and hands back Put's string or error
  // untouched.
  return store::Put(dataDir, c, id, qEncode(v), ifRev, "");
}

// Takes a file path instead of a collection and id, so there is no revision to compare.
Status qWrite(const std::string& path, const json::Value& v) {
  return store::WriteAtomic(path, qEncode(v), "");
}

}  // namespace tessary::records
