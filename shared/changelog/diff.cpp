// Field-by-field comparison of two JSON documents for the change log.
//
// Each document is flattened into path -> value text, plus the list elements that carry an
// id-like key ("items"), so that an added or removed person shows as one line instead of one
// line per member, and list members are matched by their id rather than their position.

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "shared/changelog/changelog.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/json/json.h"

namespace tessary::changelog {
namespace {

using json::Value;

constexpr std::size_t kValueCut = 200;
constexpr std::size_t kSummaryCut = 240;

// s cut to at most max bytes (on a character boundary) followed by "...", when longer.
std::string cutText(std::string s, std::size_t max) {
  if (s.size() <= max) return s;
  std::string out(text::cutBytes(s, max));
  out += "...";
  return out;
}

double numberOf(const Value& v) {
  auto d = v.asDouble();
  return d ? *d : 0;  // unreachable for documents that passed numbersFit
}

// Four decimals, then trailing zeros and the decimal point dropped: 2.50 -> "2.5", 3 -> "3".
std::string fixedText(double d) {
  std::string s = fmt::format("{:.4f}", d);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// The shortest text that reads back as d, in exponent form (1e+06, 1.5e-05) when the decimal
// exponent is 6 or more or below -4, else plain (123456.7, 0.0001).
std::string shortText(double d) {
  std::array<char, 64> buf;
  auto sci = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::scientific);
  std::string_view s(buf.data(), sci.ptr);
  auto e = s.find('e');
  int exp = 0;
  if (e != std::string_view::npos) {
    std::string_view ex = s.substr(e + 1);
    if (!ex.empty() && ex.front() == '+') ex.remove_prefix(1);
    std::from_chars(ex.data(), ex.data() + ex.size(), exp);
  }
  if (exp < -4 || exp >= 6) return std::string(s);
  auto fix = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::fixed);
  return std::string(buf.data(), fix.ptr);
}

// The plain text form of any value: strings as they are, numbers shortest, lists and objects
// spelled out with their elements ("[1 2]", "map[a:1]").
std::string defaultText(const Value& v) {
  switch (v.type()) {
    case json::Type::Null:
      return "<nil>";
    case json::Type::Bool:
      return v.asBool() ? "true" : "false";
    case json::Type::Number:
      return shortText(numberOf(v));
    case json::Type::String:
      return v.str();
    case json::Type::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.array().size(); ++i) {
        if (i) out += ' ';
        out += defaultText(v.array()[i]);
      }
      return out + "]";
    }
    case json::Type::Object: {
      std::string out = "map[";
      bool first = true;
      for (const auto& [k, m] : v.object()) {
        if (!first) out += ' ';
        first = false;
        out += k + ":" + defaultText(m);
      }
      return out + "]";
    }
    case json::Type::Raw:
      return v.rawText();
  }
  return {};
}

// The comparable text of a leaf, without the length cut.
std::string leafText(const Value& v) {
  switch (v.type()) {
    case json::Type::Null:
      return "(empty)";
    case json::Type::Bool:
      return v.asBool() ? "true" : "false";
    case json::Type::Number:
      return fixedText(numberOf(v));
    case json::Type::String:
      return v.str();
    case json::Type::Array:
      return v.array().empty() ? "[]" : defaultText(v);
    case json::Type::Object:
      return v.object().empty() ? "{}" : defaultText(v);
    case json::Type::Raw:
      return v.rawText();
  }
  return {};
}

// The member name a path ends in, lower-cased: the part after its last "." or "]".
std::string lastName(std::string_view path) {
  std::string lower = text::simpleLower(path);
  auto pos = lower.find_last_of(".]");
  return pos == std::string::npos ? lower : lower.substr(pos + 1);
}

// The secret test on one lower-cased member name.
bool secretName(std::string_view name) {
  static constexpr std::string_view kParts[] = {"pass", "secret", "token",  "hash",  "salt",
                                                "pin",  "cred",   "sigkey", "apikey"};
  bool marked = std::any_of(std::begin(kParts), std::end(kParts),
                            [&](std::string_view p) { return name.find(p) != std::string_view::npos; });
  if (marked && name.find("shipping") == std::string_view::npos &&
      name.find("spinner") == std::string_view::npos) {
    return true;
  }
  return name.size() >= 4 && name.ends_with("key");
}

bool secret(std::string_view path) { return secretName(lastName(path)); }

bool bookkeeping(std::string_view path) {
  static const std::set<std::string, std::less<>> kNames = {
      "at",      "by",      "rev",     "seen",     "pwset",    "saved",     "changed",   "created",
      "updated", "savedat", "savedby", "lastseen", "modified", "changedat", "lastlogin", "updatedat"};
  return kNames.contains(lastName(path));
}

struct ElementID {
  std::string id;     // "key:text"; empty when the element has none
  std::string label;  // shown in the path
};

ElementID idOf(const Value& el) {
  if (!el.isObject()) return {};
  auto textOf = [&](std::string_view key) -> std::string {
    const Value* v = el.find(key);
    if (!v || v->isNull()) return {};
    return std::string(text::trimSpace(defaultText(*v)));
  };
  static constexpr std::string_view kKeys[] = {"id", "user", "key", "sku", "partNo", "code", "name"};
  for (std::string_view key : kKeys) {
    std::string t = textOf(key);
    if (t.empty()) continue;
    std::string name = textOf("name");
    return {std::string(key) + ":" + t, name.empty() ? t : name};
  }
  return {};
}

std::string summary(const Value& v) {
  if (!v.isObject()) return defaultText(v);
  std::string out;
  for (const auto& [name, m] : v.object()) {
    if (m.isNull() || m.isObject() || m.isArray()) continue;
    std::string lower = text::simpleLower(name);
    if (secretName(lower) || bookkeeping(lower)) continue;
    std::string t = leafText(m);
    if (t.empty()) continue;
    if (!out.empty()) out += ", ";
    out += name + ": " + t;
  }
  return cutText(std::move(out), kSummaryCut);
}

struct Leaf {
  std::string text;
  bool secret = false;  // some member name on the path is secret
};

struct Flat {
  std::map<std::string, Leaf> values;
  std::map<std::string, std::string> items;
};

// Paths start with "." for members of the root object; the dot is dropped when a change is made.
// Under a secret member, list elements are named by position only: their id or name could be
// the secret itself, and every value beneath is masked anyway.
void flatten(const std::string& path, const Value& v, bool underSecret, Flat& out) {
  switch (v.type()) {
    case json::Type::Null:
      if (!path.empty()) out.values[path] = {"(empty)", underSecret};
      return;
    case json::Type::Object:
      if (v.object().empty() && !path.empty()) out.values[path] = {"{}", underSecret};
      for (const auto& [name, m] : v.object()) {
        flatten(path + "." + name, m, underSecret || secretName(text::simpleLower(name)), out);
      }
      return;
    case json::Type::Array: {
      if (v.array().empty() && !path.empty()) out.values[path] = {"[]", underSecret};
      std::unordered_map<std::string, int> seen;
      int n = 0;
      for (const Value& el : v.array()) {
        ++n;
        ElementID id = underSecret ? ElementID{} : idOf(el);
        std::string seg;
        if (id.id.empty()) {
          seg = fmt::format("[{}]", n);
        } else {
          int k = ++seen[id.id];
          seg = k == 1 ? "[" + id.label + "]" : fmt::format("[{} #{}]", id.label, k);
          out.items[path + seg] = summary(el);
        }
        flatten(path + seg, el, underSecret, out);
      }
      return;
    }
    default:
      out.values[path] = {cutText(leafText(v), kValueCut), underSecret};
  }
}

// Every number of the document fits a double (a JSON reader into doubles refuses the rest).
bool numbersFit(const Value& v) {
  switch (v.type()) {
    case json::Type::Number:
      return v.asDouble().has_value();
    case json::Type::Array:
      return std::all_of(v.array().begin(), v.array().end(), numbersFit);
    case json::Type::Object:
      return std::all_of(v.object().begin(), v.object().end(),
                         [](const auto& m) { return numbersFit(m.second); });
    default:
      return true;
  }
}

// A blank side is a missing document (null); anything else must be whole, valid JSON.
bool load(std::string_view bytes, Value& out) {
  if (text::trimSpace(bytes).empty()) {
    out = Value();
    return true;
  }
  auto v = json::parse(bytes);
  if (!v || !numbersFit(*v)) return false;
  out = std::move(*v);
  return true;
}

std::string fieldOf(std::string_view path) {
  if (path.starts_with('.')) path.remove_prefix(1);
  return std::string(path);
}

// Paths already reported as whole added or removed elements, and everything beneath them.
class Covered {
 public:
  void add(const std::string& path) { whole_.insert(path); }
  bool operator()(std::string_view path) const {
    if (whole_.contains(path)) return true;
    for (std::size_t i = 1; i < path.size(); ++i) {
      if ((path[i] == '.' || path[i] == '[') && whole_.contains(path.substr(0, i))) return true;
    }
    return false;
  }

 private:
  std::set<std::string, std::less<>> whole_;
};

}  // namespace

std::vector<Change> Diff(std::string_view before, std::string_view after) {
  if (before == after) return {};
  Value b, a;
  if (!load(before, b) || !load(after, a)) return {Change{"(file)", "", "changed"}};

  Flat fb, fa;
  flatten("", b, false, fb);
  flatten("", a, false, fa);

  std::vector<Change> out;
  Covered covered;
  for (const auto& [path, sum] : fa.items) {
    if (fb.items.contains(path) || covered(path)) continue;
    covered.add(path);
    out.push_back({fieldOf(path), "", "added: " + sum});
  }
  for (const auto& [path, sum] : fb.items) {
    if (fa.items.contains(path) || covered(path)) continue;
    covered.add(path);
    out.push_back({fieldOf(path), sum, "(removed)"});
  }

  // Walk both sorted value maps together: every path of either side, ascending.
  static const Leaf kMissing;
  auto ib = fb.values.begin(), ia = fa.values.begin();
  while (ib != fb.values.end() || ia != fa.values.end()) {
    const std::string* path;
    const Leaf* lb = &kMissing;
    const Leaf* la = &kMissing;
    if (ia == fa.values.end() || (ib != fb.values.end() && ib->first < ia->first)) {
      path = &ib->first;
      lb = &(ib++)->second;
    } else if (ib == fb.values.end() || ia->first < ib->first) {
      path = &ia->first;
      la = &(ia++)->second;
    } else {
      path = &ib->first;
      lb = &(ib++)->second;
      la = &(ia++)->second;
    }
    if (lb->text == la->text || covered(*path) || bookkeeping(*path)) continue;
    if (lb->secret || la->secret || secret(*path)) {
      out.push_back({fieldOf(*path), "", la->text.empty() ? "(removed)" : "(changed)"});
    } else {
      out.push_back({fieldOf(*path), lb->text, la->text});
    }
  }

  std::stable_sort(out.begin(), out.end(),
                   [](const Change& x, const Change& y) { return x.field < y.field; });
  return out;
}

}  // namespace tessary::changelog
