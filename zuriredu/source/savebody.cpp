#include "zuriredu/source/savebody.h"

#include <vector>

#include "shared/core/unicode.h"
#include "shared/json/json.h"

namespace tessary::zuriredu {
namespace {

// Everything below walks text that json::valid accepted: strings are closed, brackets balance.

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && isSpace(s[i])) ++i;
  return i;
}

// Just past the string literal that starts at i: its closing quote is the first one after an
// even run of backslashes.
size_t skipString(std::string_view s, size_t i) {
  for (size_t from = i + 1;;) {
    size_t q = s.find('"', from);
    if (q == std::string_view::npos) return s.size();
    size_t slashes = 0;
    while (q - slashes > from && s[q - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return q + 1;
    from = q + 1;
  }
}

// Just past the value that starts at i.
size_t skipValue(std::string_view s, size_t i) {
  switch (s[i]) {
    case '"':
      return skipString(s, i);
    case '{':
    case '[': {
      int depth = 0;
      while (i < s.size()) {
        switch (s[i]) {
          case '"':
            i = skipString(s, i);
            continue;
          case '{':
          case '[':
            ++depth;
            break;
          case '}':
          case ']':
            if (--depth == 0) return i + 1;
            break;
          default:
            break;
        }
        ++i;
      }
      return i;
    }
    default:
      while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && !isSpace(s[i])) ++i;
      return i;
  }
}

// The text of a string literal (quotes included); only one with escapes is decoded.
std::string stringText(std::string_view literal) {
  std::string_view inner = literal.substr(1, literal.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  auto v = json::parse(literal);
  return v && v->isString() ? v->str() : std::string();
}

// Calls each(key literal, value) for the members of the object that starts at s's first
// non-blank byte, in the order written.
template <class Each>
void eachMember(std::string_view s, Each&& each) {
  size_t i = skipSpace(s, 0) + 1;
  for (;;) {
    i = skipSpace(s, i);
    if (i >= s.size() || s[i] != '"') return;
    size_t keyEnd = skipString(s, i);
    std::string_view key = s.substr(i, keyEnd - i);
    i = skipSpace(s, skipSpace(s, keyEnd) + 1);  // past the colon
    size_t valueEnd = skipValue(s, i);
    each(key, s.substr(i, valueEnd - i));
    i = skipSpace(s, valueEnd);
    if (i >= s.size() || s[i] != ',') return;
    ++i;
  }
}

bool named(std::string_view literal, std::string_view key) {
  std::string_view inner = literal.substr(1, literal.size() - 2);
  return inner.find('\\') == std::string_view::npos ? inner == key : stringText(literal) == key;
}

struct Member {
  std::string key;
  std::string_view value;
};

// The value of the last member named exactly key.
const Member* lastNamed(const std::vector<Member>& members, std::string_view key) {
  const Member* found = nullptr;
  for (const auto& m : members)
    if (m.key == key) found = &m;
  return found;
}

// The member json::findCI would give of the decoded object: the exact name, else the smallest
// name (in byte order) equal to it under case folding; duplicates keep their last value.
const Member* chosen(const std::vector<Member>& members, std::string_view name) {
  if (const Member* exact = lastNamed(members, name)) return exact;
  const std::string* best = nullptr;
  for (const auto& m : members)
    if ((best == nullptr || m.key < *best) && text::equalFold(m.key, name)) best = &m.key;
  return best == nullptr ? nullptr : lastNamed(members, *best);
}

bool isObjectText(std::string_view s) {
  size_t i = skipSpace(s, 0);
  return i < s.size() && s[i] == '{';
}

}  // namespace

std::optional<SaveBody> readSaveBody(std::string_view body) {
  if (!json::valid(body) || !isObjectText(body)) return std::nullopt;
  std::vector<Member> top;
  eachMember(body, [&](std::string_view key, std::string_view value) { top.push_back({stringText(key), value}); });
  SaveBody out;
  if (const Member* rev = chosen(top, "rev"); rev != nullptr && rev->value != "null") {
    if (rev->value.front() != '"') return std::nullopt;
    out.rev = stringText(rev->value);
  }
  const Member* data = chosen(top, "data");
  if (data == nullptr) return std::nullopt;
  out.data = data->value;
  if (isObjectText(out.data)) {
    std::string_view id;  // the last "id"
    eachMember(out.data, [&](std::string_view key, std::string_view value) {
      if (named(key, "id")) id = value;
    });
    if (!id.empty() && id.front() == '"') out.id = stringText(id);
  }
  return out;
}

}  // namespace tessary::zuriredu
