#include "shared/store/path.h"

#include <optional>

#include "shared/core/utf8.h"

namespace tessary::store {

const ErrorKind ErrBadPattern{"syntax error in pattern"};

namespace {

// True when p is already in its clean form (the common case on hot paths).
bool isClean(std::string_view p) {
  if (p.empty()) return false;
  if (p == "/") return true;
  if (p.back() == '/') return false;
  size_t i = p.front() == '/' ? 1 : 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view seg = p.substr(i, j - i);
    if (seg.empty() || seg == "." || seg == "..") return false;
    i = j + 1;
  }
  return true;
}

// Whether a path's first part is clean: nearly every path joined starts with the data folder,
// so each thread remembers the last such part it found clean.
bool isCleanHead(std::string_view a) {
  thread_local std::string last;
  if (!last.empty() && a == last) return true;
  if (!isClean(a)) return false;
  last.assign(a);
  return true;
}

}  // namespace

std::string cleanPath(std::string_view p) {
  if (isClean(p)) return std::string(p);
  if (p.empty()) return ".";
  const bool rooted = p.front() == '/';
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view seg = p.substr(i, j - i);
    i = j + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!rooted) {
        out.push_back(seg);
      }
      continue;
    }
    out.push_back(seg);
  }
  std::string r = rooted ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k > 0) r += '/';
    r += out[k];
  }
  return r.empty() ? "." : r;
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  if (b.front() != '/' && isCleanHead(a) && isClean(b)) {
    std::string s;
    s.reserve(a.size() + 1 + b.size());
    s.append(a);
    if (a != "/") s += '/';
    s.append(b);
    return s;
  }
  std::string s(a);
  s += '/';
  s += b;
  return cleanPath(s);
}

std::string joinPath(std::string_view a, std::string_view b, std::string_view c) {
  // Made in one go when every part is clean already (a record's or a copy's path on every save).
  if (!b.empty() && !c.empty() && b.front() != '/' && c.front() != '/' && isCleanHead(a) && isClean(b) &&
      isClean(c)) {
    std::string s;
    s.reserve(a.size() + b.size() + c.size() + 2);
    s.append(a);
    if (a != "/") s += '/';
    s.append(b).append(1, '/').append(c);
    return s;
  }
  return joinPath(joinPath(a, b), c);
}

bool isCleanPath(std::string_view p) { return isClean(p); }

std::string lockFileOf(std::string_view p) {
  constexpr std::string_view suffix = ".lock";
  if (!isClean(p)) return cleanPath(p).append(suffix);
  std::string s;
  s.reserve(p.size() + suffix.size());
  s.append(p).append(suffix);
  return s;
}

std::string dirName(std::string_view p) {
  size_t i = p.rfind('/');
  if (i == std::string_view::npos) return ".";
  // A clean path's folder is its text before the last slash (every staged save asks).
  if (i == 0) return "/";
  if (std::string_view d = p.substr(0, i); isClean(d)) return std::string(d);
  return cleanPath(p.substr(0, i + 1));
}

std::string baseName(std::string_view p) {
  if (p.empty()) return ".";
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return "/";
  size_t i = p.rfind('/');
  return std::string(i == std::string_view::npos ? p : p.substr(i + 1));
}

std::vector<std::string> splitPath(std::string_view p) {
  std::vector<std::string> out;
  size_t i = 0;
  while (true) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) {
      out.emplace_back(p.substr(i));
      return out;
    }
    out.emplace_back(p.substr(i, j - i));
    i = j + 1;
  }
}

bool hasMeta(std::string_view pattern) { return pattern.find_first_of("*?[\\") != std::string_view::npos; }

namespace {

// The matcher follows the usual shell-glob shape: the pattern is cut into chunks, each a run of
// stars followed by literal text, and each chunk is matched at the earliest place that works.
struct Chunk {
  bool star = false;
  std::string_view text;
  std::string_view rest;
};

Chunk scanChunk(std::string_view pattern) {
  Chunk c;
  while (!pattern.empty() && pattern.front() == '*') {
    pattern.remove_prefix(1);
    c.star = true;
  }
  bool inRange = false;
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char ch = pattern[i];
    if (ch == '\\') {
      if (i + 1 < pattern.size()) ++i;
    } else if (ch == '[') {
      inRange = true;
    } else if (ch == ']') {
      inRange = false;
    } else if (ch == '*' && !inRange) {
      break;
    }
  }
  c.text = pattern.substr(0, i);
  c.rest = pattern.substr(i);
  return c;
}

struct Escaped {
  char32_t r = 0;
  std::string_view rest;
};

Result<Escaped> getEsc(std::string_view chunk) {
  if (chunk.empty() || chunk.front() == '-' || chunk.front() == ']') return fail(ErrBadPattern);
  if (chunk.front() == '\\') {
    chunk.remove_prefix(1);
    if (chunk.empty()) return fail(ErrBadPattern);
  }
  text::Rune rn = text::decodeRune(chunk);
  if (!rn.ok && rn.len == 1 && static_cast<unsigned char>(chunk[0]) >= 0x80) return fail(ErrBadPattern);
  chunk.remove_prefix(rn.len);
  if (chunk.empty()) return fail(ErrBadPattern);
  return Escaped{rn.cp, chunk};
}

// Matches chunk against the start of s; answers the rest of s, or nullopt on a mismatch (an
// error only for a malformed chunk).
Result<std::optional<std::string_view>> matchChunk(std::string_view chunk, std::string_view s) {
  bool failed = false;
  while (!chunk.empty()) {
    if (!failed && s.empty()) failed = true;
    switch (chunk.front()) {
      case '[': {
        char32_t r = 0;
        if (!failed) {
          text::Rune rn = text::decodeRune(s);
          r = rn.cp;
          s.remove_prefix(rn.len);
        }
        chunk.remove_prefix(1);
        bool negated = false;
        if (!chunk.empty() && chunk.front() == '^') {
          negated = true;
          chunk.remove_prefix(1);
        }
        bool match = false;
        int nrange = 0;
        while (true) {
          if (!chunk.empty() && chunk.front() == ']' && nrange > 0) {
            chunk.remove_prefix(1);
            break;
          }
          auto lo = getEsc(chunk);
          if (!lo) return fail(lo.error());
          char32_t hi = lo->r;
          chunk = lo->rest;
          if (chunk.front() == '-') {
            auto h = getEsc(chunk.substr(1));
            if (!h) return fail(h.error());
            hi = h->r;
            chunk = h->rest;
          }
          if (lo->r <= r && r <= hi) match = true;
          ++nrange;
        }
        if (match == negated) failed = true;
        break;
      }
      case '?':
        if (!failed) {
          if (s.front() == '/') failed = true;
          text::Rune rn = text::decodeRune(s);
          s.remove_prefix(rn.len);
        }
        chunk.remove_prefix(1);
        break;
      case '\\':
        chunk.remove_prefix(1);
        if (chunk.empty()) return fail(ErrBadPattern);
        [[fallthrough]];
      default:
        if (!failed) {
          if (chunk.front() != s.front()) failed = true;
          s.remove_prefix(1);
        }
        chunk.remove_prefix(1);
    }
  }
  if (failed) return std::optional<std::string_view>{};
  return std::optional<std::string_view>{s};
}

}  // namespace

Result<bool> matchPattern(std::string_view pattern, std::string_view name) {
  while (!pattern.empty()) {
    Chunk c = scanChunk(pattern);
    pattern = c.rest;
    if (c.star && c.text.empty()) {
      // A trailing star matches the rest unless it holds a separator.
      return name.find('/') == std::string_view::npos;
    }
    auto t = matchChunk(c.text, name);
    if (!t) return fail(t.error());
    if (*t && (t->value().empty() || !pattern.empty())) {
      name = **t;
      continue;
    }
    if (c.star) {
      bool found = false;
      for (size_t i = 0; i < name.size() && name[i] != '/'; ++i) {
        auto t2 = matchChunk(c.text, name.substr(i + 1));
        if (!t2) return fail(t2.error());
        if (*t2) {
          if (pattern.empty() && !t2->value().empty()) continue;
          name = **t2;
          found = true;
          break;
        }
      }
      if (found) continue;
    }
    // Check the rest of the pattern for syntax errors before answering no.
    while (!pattern.empty()) {
      Chunk c2 = scanChunk(pattern);
      pattern = c2.rest;
      auto t3 = matchChunk(c2.text, "");
      if (!t3) return fail(t3.error());
    }
    return false;
  }
  return name.empty();
}

}  // namespace tessary::store
