/*
 * Holds header fields in a vector in the order they came and finds them by scanning it with
 * equalFold. New fields are stored under the canonical spelling, so callers may use any letter
 * case. hasToken and addToken build on the same scan and read values as comma-separated lists.
 */
#include "shared/core/text.h"
#include "shared/web/headers.h"

#include <algorithm>

namespace tessary::web {

namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool equalFold(std::string_view a, std::string_view b) {
  // The size check comes first because std::equal takes no end for b and would read past a shorter
  // one.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string canonicalHeaderKey(std::string_view name) {
  std::string out(name);
  bool start = true;
  // Letters go up at the start and after a hyphen, down elsewhere: "x-REQUEST-id" becomes
  // "X-Request-Id".
  for (char& c : out) {
    c = start ? upper(c) : lower(c);
    start = c == '-';
  }
  return out;
}

std::string Headers::get(std::string_view name) const {
  for (const auto& [k, v] : fields_)
    if (equalFold(k, name)) return v;
  return {};
}

// Unlike get, this tells a missing field from one whose value is empty.
std::optional<std::string> Headers::find(std::string_view name) const {
  for (const auto& [k, v] : fields_)
    if (equalFold(k, name)) return v;
  return std::nullopt;
}

std::vector<std::string> Headers::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : fields_)
    if (equalFold(k, name)) out.push_back(v);
  return out;
}

bool Headers::has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [&](const Field& f) { return equalFold(f.first, name); });
}

void Headers::set(std::string_view name, std::string_view value) {
  auto it =
      std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return equalFold(f.first, name); });
  if (it == fields_.end()) {
    fields_.emplace_back(canonicalHeaderKey(name), std::string(value));
    return;
  }
  // The first match keeps its place and later ones go: setting A to 9 in A:1, B:2, A:3 leaves A:9,
  // B:2.
  it->second = std::string(value);
  fields_.erase(
      std::remove_if(it + 1, fields_.end(), [&](const Field& f) { return equalFold(f.first, name); }),
      fields_.end());
}

void Headers::add(std::string_view name, std::string_view value) {
  fields_.emplace_back(canonicalHeaderKey(name), std::string(value));
}

void Headers::del(std::string_view name) {
  std::erase_if(fields_, [&](const Field& f) { return equalFold(f.first, name); });
}

bool Headers::hasToken(std::string_view name, std::string_view token) const {
  for (const auto& [k, v] : fields_) {
    if (!equalFold(k, name)) continue;
    std::string_view rest = v;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      // Without a comma, substr takes all that remains, which is the last token.
      if (equalFold(text::trimBlanks(rest.substr(0, comma)), token)) return true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return false;
}

void Headers::addToken(std::string_view name, std::string_view token) {
  if (hasToken(name, token)) return;
  add(name, token);
}

}  // namespace tessary::web
