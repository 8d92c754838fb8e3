#include "shared/json/rawmember.h"

#include <cstring>
#include <string>
#include <vector>

#include "shared/core/unicode.h"

namespace tessary::json {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Position just past the string literal that starts at i (body[i] == '"'). Its closing quote is
// the first one after an even run of backslashes; most of a record's bytes are inside strings,
// so they are passed over with memchr rather than byte by byte.
size_t skipString(std::string_view s, size_t i) {
  const char* b = s.data();
  for (size_t from = i + 1; from < s.size();) {
    const void* q = std::memchr(b + from, '"', s.size() - from);
    if (q == nullptr) break;
    size_t at = static_cast<size_t>(static_cast<const char*>(q) - b);
    size_t slashes = 0;
    while (at - slashes > i + 1 && b[at - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) return at + 1;
    from = at + 1;
  }
  return s.size();
}

// Position just past the value that starts at i.
size_t skipValue(std::string_view s, size_t i) {
  if (i >= s.size()) return i;
  if (s[i] == '"') return skipString(s, i);
  if (s[i] == '{' || s[i] == '[') {
    int depth = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == '"') {
        i = skipString(s, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return i;
  }
  while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && !isSpace(s[i])) ++i;
  return i;
}

// The text of a name's literal (quotes included); only one with escapes is decoded.
std::string nameText(std::string_view literal) {
  std::string_view inner = literal.substr(1, literal.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  auto v = json::parse(literal);
  return v && v->isString() ? v->str() : std::string();
}

const RawMember* lastNamed(const std::vector<RawMember>& members, std::string_view key) {
  const RawMember* found = nullptr;
  for (const auto& m : members)
    if (m.key == key) found = &m;
  return found;
}

// Calls fn(name literal, value bytes) for each top-level member of an object text, in order.
template <typename Fn>
void eachMember(std::string_view s, Fn&& fn) {
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  if (i >= s.size() || s[i] != '{') return;
  ++i;
  while (i < s.size()) {
    while (i < s.size() && (isSpace(s[i]) || s[i] == ',')) ++i;
    if (i >= s.size() || s[i] != '"') break;
    size_t keyEnd = skipString(s, i);
    std::string_view literal = s.substr(i, keyEnd - i);
    i = keyEnd;
    while (i < s.size() && (isSpace(s[i]) || s[i] == ':')) ++i;
    size_t valEnd = skipValue(s, i);
    fn(literal, s.substr(i, valEnd - i));
    i = valEnd;
  }
}

}  // namespace

std::vector<RawMember> rawMembers(std::string_view s) {
  std::vector<RawMember> out;
  eachMember(s, [&](std::string_view literal, std::string_view raw) { out.push_back({nameText(literal), raw}); });
  return out;
}

const RawMember* pickRawMember(const std::vector<RawMember>& members, std::string_view name) {
  if (const RawMember* exact = lastNamed(members, name)) return exact;
  const std::string* best = nullptr;
  for (const auto& m : members)
    if ((best == nullptr || m.key < *best) && text::equalFold(m.key, name)) best = &m.key;
  return best == nullptr ? nullptr : lastNamed(members, *best);
}

std::optional<std::string_view> rawMember(std::string_view body, const json::Value& obj,
                                          std::string_view name) {
  if (!obj.isObject()) return std::nullopt;
  // findCI treats a null member as absent; the raw form keeps it, so look for the key it
  // would pick among all members, null ones included.
  const std::string* chosen = nullptr;
  if (obj.object().contains(name)) {
    chosen = &obj.object().find(name)->first;
  } else {
    for (const auto& [k, v] : obj.object()) {
      json::Value probe = json::Value(json::Object{});
      probe.set(k, true);
      if (json::findCI(probe, name) != nullptr) {
        chosen = &k;
        break;
      }
    }
  }
  if (chosen == nullptr) return std::nullopt;
  std::optional<std::string_view> found;
  for (const auto& m : rawMembers(body)) {
    if (m.key == *chosen) found = m.raw;  // the parser keeps the last of duplicate keys
  }
  return found;
}

}  // namespace tessary::json
