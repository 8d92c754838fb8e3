/*
 * Builds qbXML request text and reads the replies into trees of xnode. On the way out, el, refXML
 * and addrXML turn values into escaped fragments, and qbDoc frames the finished message and passes
 * it through qbASCII, which has to come after the escaping because it emits references of its own.
 * On the way in, parseXML builds the whole tree with an explicit stack, and answers looks up
 * QBXMLMsgsRs in it and copies each kid out with its status attributes. Nothing is shared between
 * calls but constant tables, and malformed input comes back as a failed Result.
 */
#include "accountingsync/source/xmlnode.h"

#include <charconv>
#include <cstdio>
#include <utility>

#include "accountingsync/source/ledger.h"
#include "shared/core/utf8.h"

namespace tessary::acctsync {
namespace {

// Drops a namespace prefix, so "p:a" gives "a". The result is a view into the argument and lives
// no longer than it does.
std::string_view localName(std::string_view name) {
  size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A character reference's code point, or none for text that isn't one.
std::optional<char32_t> charRef(std::string_view body) {
  int base = 10;
  if (body.starts_with("x") || body.starts_with("X")) {
    base = 16;
    body.remove_prefix(1);
  }
  // Eight digits fit a uint32_t in either base; longer runs are refused, even when they are only
  // padded with leading zeros.
  if (body.empty() || body.size() > 8) return std::nullopt;
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v, base);
  // from_chars stops quietly at the first character it can't use, so the end check is what refuses
  // "12z".
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(v);
}

// Text with its entity references decoded; an unknown or malformed one is kept as it stands.
void appendDecoded(std::string& out, std::string_view text) {
  static const std::pair<std::string_view, char> kNamed[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  size_t i = 0;
  while (i < text.size()) {
    size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      return;
    }
    out.append(text.substr(i, amp - i));
    size_t semi = text.find(';', amp + 1);
    bool done = false;
    // The limit keeps a lone ampersand from pairing with a semicolon far along in the text. The
    // longest reference charRef accepts, "#x" and eight digits, still fits.
    if (semi != std::string_view::npos && semi - amp <= 12) {
      std::string_view body = text.substr(amp + 1, semi - amp - 1);
      if (body.starts_with("#")) {
        if (auto cp = charRef(body.substr(1))) {
          text::appendRune(out, *cp);
          done = true;
        }
      } else {
        for (const auto& [name, ch] : kNamed) {
          if (body == name) {
            out.push_back(ch);
            done = true;
          }
        }
      }
    }
    if (done) {
      i = semi + 1;
    } else {
      // Only the ampersand is written and the scan resumes right behind it, so a reference inside
      // the rejected stretch still gets its turn: "&x &lt;" becomes "&x <".
      out.push_back('&');
      i = amp + 1;
    }
  }
}

Error syntax(std::string_view what) { return Error::msg("XML syntax error: " + std::string(what)); }

}  // namespace

// The result points into this tree and is good only while the tree lives unchanged.
const xnode* xnode::find(std::string_view name) const {
  // Depth first without recursion: a stack of (node, next kid).
  std::vector<std::pair<const xnode*, size_t>> todo{{this, 0}};
  while (!todo.empty()) {
    auto& [node, at] = todo.back();
    if (at >= node->Kids.size()) {
      todo.pop_back();
      continue;
    }
    const xnode* kid = &node->Kids[at++];
    if (kid->Name == name) return kid;
    todo.emplace_back(kid, 0);
  }
  return nullptr;
}

// Takes the first kid of each name and never backtracks: if the first "a" has no "b", a second "a"
// that has one isn't tried. An empty path gives this node's own text.
std::string xnode::s(std::initializer_list<std::string_view> path) const {
  const xnode* at = this;
  for (auto name : path) {
    const xnode* next = nullptr;
    for (const auto& k : at->Kids) {
      if (k.Name == name) {
        next = &k;
        break;
      }
    }
    if (next == nullptr) return "";
    at = next;
  }
  return std::string(text::trimSpace(at->Text));
}

std::optional<double> xnode::num(std::initializer_list<std::string_view> path) const {
  std::string t = s(path);
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text has to be consumed, so "1x" is no number. from_chars ignores the locale: the
  // decimal sign is a point everywhere.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// Absent, malformed and a real zero look alike here; a caller that must tell them apart needs num.
double xnode::f(std::initializer_list<std::string_view> path) const { return num(path).value_or(0); }

Result<xnode> parseXML(std::string_view doc) {
  xnode root;
  root.Name = "#root";
  // The path from the root to the innermost open element. Kids are added only to the last entry,
  // and its earlier kids are closed by then, so a reallocation of that Kids vector moves no
  // element this stack points to.
  std::vector<xnode*> open{&root};
  size_t i = 0;
  const size_t n = doc.size();
  auto skipTo = [&](std::string_view end) -> bool {
    size_t at = doc.find(end, i);
    if (at == std::string_view::npos) return false;
    i = at + end.size();
    return true;
  };
  while (i < n) {
    if (doc[i] != '<') {
      size_t lt = doc.find('<', i);
      if (lt == std::string_view::npos) lt = n;
      // Text goes to the innermost open element, so the pieces around a kid end up joined in their
      // parent.
      appendDecoded(open.back()->Text, doc.substr(i, lt - i));
      i = lt;
      continue;
    }
    std::string_view rest = doc.substr(i);
    if (rest.starts_with("<?")) {
      if (!skipTo("?>")) return fail(syntax("unexpected EOF"));
      continue;
    }
    // This test and the CDATA one must stay ahead of the plain "<!" test, which matches both of
    // them.
    if (rest.starts_with("<!--")) {
      if (!skipTo("-->")) return fail(syntax("unexpected EOF"));
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      size_t end = doc.find("]]>", i + 9);
      if (end == std::string_view::npos) return fail(syntax("unexpected EOF"));
      // Appended without appendDecoded: references have no meaning in CDATA, so "&amp;" stays five
      // characters.
      open.back()->Text.append(doc.substr(i + 9, end - i - 9));
      i = end + 3;
      continue;
    }
    if (rest.starts_with("<!")) {
      // A declaration, its internal subset included, is skipped unread.
      int depth = 0;
      // A '>' inside quotes or brackets doesn't end the declaration. In <!DOCTYPE a [<!ENTITY e
      // "boom">]> the first '>' is met at depth 1 and passed over; the one after ']' ends it.
      char quote = 0;
      size_t j = i + 2;
      for (; j < n; ++j) {
        char c = doc[j];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '[') {
          ++depth;
        } else if (c == ']') {
          --depth;
        } else if (c == '>' && depth <= 0) {
          break;
        }
      }
      if (j >= n) return fail(syntax("unexpected EOF"));
      i = j + 1;
      continue;
    }
    if (rest.starts_with("</")) {
      size_t gt = doc.find('>', i);
      if (gt == std::string_view::npos) return fail(syntax("unexpected EOF"));
      // Trimming lets "</a >" match, and since prefixes are dropped on both sides they are not
      // compared.
      std::string_view name = localName(text::trimSpace(doc.substr(i + 2, gt - i - 2)));
      i = gt + 1;
      // Closes the named element and whatever is still open inside it; a stray end tag is ignored.
      for (size_t k = open.size(); k-- > 1;) {
        // The search runs from the innermost element outwards and stops short of index 0, so the
        // root can't be closed. With a, b and c open, "</a>" matches at k = 1 and the resize
        // leaves just the root.
        if (open[k]->Name == name) {
          open.resize(k);
          break;
        }
      }
      continue;
    }
    // A start tag.
    size_t j = i + 1;
    while (j < n && !isBlank(doc[j]) && doc[j] != '/' && doc[j] != '>') ++j;
    std::string_view name = doc.substr(i + 1, j - i - 1);
    // Also reached by a bare '<' in text that is followed by a blank, as in "1 < 2".
    if (name.empty()) return fail(syntax("expected element name after <"));
    xnode node;
    node.Name = std::string(localName(name));
    bool selfClosed = false;
    for (;;) {
      while (j < n && isBlank(doc[j])) ++j;
      if (j >= n) return fail(syntax("unexpected EOF"));
      if (doc[j] == '>') {
        ++j;
        break;
      }
      // A slash that isn't followed by '>' is skipped, and the tag goes on.
      if (doc[j] == '/') {
        if (j + 1 < n && doc[j + 1] == '>') {
          selfClosed = true;
          j += 2;
          break;
        }
        ++j;
        continue;
      }
      size_t a = j;
      while (j < n && !isBlank(doc[j]) && doc[j] != '=' && doc[j] != '>' && doc[j] != '/') ++j;
      std::string_view attr = doc.substr(a, j - a);
      while (j < n && isBlank(doc[j])) ++j;
      std::string value;
      if (j < n && doc[j] == '=') {
        ++j;
        while (j < n && isBlank(doc[j])) ++j;
        if (j >= n) return fail(syntax("unexpected EOF"));
        if (doc[j] == '"' || doc[j] == '\'') {
          // The value runs to the same kind of quote, so '>' , '/' and the other quote may stand
          // inside it.
          size_t close = doc.find(doc[j], j + 1);
          if (close == std::string_view::npos) return fail(syntax("unexpected EOF"));
          appendDecoded(value, doc.substr(j + 1, close - j - 1));
          j = close + 1;
        } else {
          size_t v = j;
          while (j < n && !isBlank(doc[j]) && doc[j] != '>') ++j;
          appendDecoded(value, doc.substr(v, j - v));
        }
      } else {
        // An attribute without '=' gets its own name as its value.
        value = std::string(attr);
      }
      // Namespace declarations name no attribute.
      if (attr == "xmlns" || attr.starts_with("xmlns:")) continue;
      // The last one wins when a name repeats, and with prefixes dropped "p:x" and "x" are the
      // same name.
      node.Attr[std::string(localName(attr))] = std::move(value);
    }
    i = j;
    xnode* parent = open.back();
    parent->Kids.push_back(std::move(node));
    if (!selfClosed) {
      // open counts the root too, so this refuses the 257th nested element. The parser itself
      // doesn't recurse, but copying or destroying an xnode does, once per level, and the cap
      // bounds that. A self-closed element adds no open level and isn't tested.
      if (open.size() > kMaxXMLDepth) return fail(syntax("elements nested too deep"));
      // The pointer must be taken from Kids after the push, since node itself has been moved from
      // and goes away.
      open.push_back(&parent->Kids.back());
    }
  }
  if (open.size() > 1) return fail(syntax("unexpected EOF"));
  return root;
}

// message must already be escaped markup: qbASCII leaves '<' and '&' alone.
std::string qbDoc(std::string_view message) {
  return R"(<?xml version="1.0" encoding="utf-8"?><?qbxml version="13.0"?><QBXML><QBXMLMsgsRq onError="continueOnError">)" +
         qbASCII(message) + "</QBXMLMsgsRq></QBXML>";
}

// Has to run after xesc, which would otherwise turn a "&#233;" written here into "&amp;#233;".
std::string qbASCII(std::string_view t) {
  bool ascii = true;
  for (unsigned char c : t) ascii = ascii && c < 0x80;
  if (ascii) return std::string(t);
  static const std::pair<char32_t, std::string_view> kPlain[] = {
      {0x2018, "'"},  {0x2019, "'"},  {0x201A, "'"},  {0x201B, "'"},   {0x2032, "'"},   {0x201C, "\""},
      {0x201D, "\""}, {0x201E, "\""}, {0x2033, "\""}, {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},
      {0x2013, "-"},  {0x2014, "-"},  {0x2015, "-"},  {0x2212, "-"},   {0x2026, "..."}, {0x2022, "-"},
      {0x00B7, "-"},  {0x2219, "-"},  {0x00A0, " "},  {0x2009, " "},   {0x202F, " "},   {0x00D7, "x"},
      {0x2122, "(TM)"}, {0x00AE, "(R)"}, {0x00A9, "(C)"}, {0x2116, "#"},
  };
  std::string out;
  for (size_t i = 0; i < t.size();) {
    text::Rune r = text::decodeRune(t, i);
    i += r.len;
    // A bad byte becomes the replacement character, which is neither in kPlain nor in Latin-1, and
    // so it is dropped below.
    char32_t cp = r.ok ? r.cp : text::kReplacementChar;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    bool plain = false;
    for (const auto& [from, to] : kPlain) {
      if (from == cp) {
        out.append(to);
        plain = true;
        break;
      }
    }
    // The table goes first, so U+00A9 becomes "(C)" and not a reference; U+00E9, which it lacks,
    // becomes "&#233;".
    if (!plain && cp <= 0xFF) out += "&#" + std::to_string(static_cast<uint32_t>(cp)) + ";";
  }
  return out;
}

std::string xesc(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size();) {
    text::Rune r = text::decodeRune(t, i);
    std::string_view bytes = t.substr(i, r.len);
    i += r.len;
    char32_t cp = r.ok ? r.cp : text::kReplacementChar;
    switch (cp) {
      // Each continue belongs to the for loop, not the switch, and so skips the append below.
      case '"': out += "&#34;"; continue;
      case '\'': out += "&#39;"; continue;
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      // An XML reader turns a raw tab or line break in an attribute into a space and a raw
      // carriage return into a line feed; references survive both.
      case '\t': out += "&#x9;"; continue;
      case '\n': out += "&#xA;"; continue;
      case '\r': out += "&#xD;"; continue;
      default: break;
    }
    // r.ok needs its own test: for bad UTF-8 cp is already the allowed replacement character, and
    // the raw bytes would be copied.
    if (!r.ok || cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF) {
      text::appendRune(out, text::kReplacementChar);
    } else {
      out.append(bytes);
    }
  }
  return out;
}

// name is written as it stands and must be a valid element name.
std::string el(std::string_view name, std::string_view value) {
  if (text::trimSpace(value).empty()) return "";
  return "<" + std::string(name) + ">" + xesc(value) + "</" + std::string(name) + ">";
}

// Trimming first keeps outer blanks from using up the limit. Cut before escaping, or the cut could
// split an "&amp;".
std::string cut(std::string_view value, size_t n) { return std::string(text::cutRunes(text::trimSpace(value), n)); }

std::string qtyStr(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.5f", v);
  std::string s = buf;
  // The point protects the zeros of a whole number: "10.00000" shrinks to "10." and then "10",
  // where stripping a bare "10" would leave "1".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A tiny negative such as -0.000001 prints as "-0.00000" and arrives here as "-0".
  if (s.empty() || s == "-0") return "0";
  return s;
}

std::string moneyStr(double v) {
  char buf[64];
  // Rounded to the cent before printing, because %.2f alone rounds the binary value, which may lie
  // just below the half cent.
  std::snprintf(buf, sizeof buf, "%.2f", dollarsToTheCent(v));
  std::string s = buf;
  return s == "-0.00" ? "0.00" : s;
}

std::string refXML(const std::optional<QbRef>& ref, std::string_view tag) {
  if (!ref) return "";
  std::string open = "<" + std::string(tag) + ">", close = "</" + std::string(tag) + ">";
  if (!ref->listID.empty()) return open + el("ListID", ref->listID) + close;
  if (!ref->fullName.empty()) return open + el("FullName", ref->fullName) + close;
  return "";
}

std::string addrXML(const json::Value& addr, std::string_view tag) {
  // The table's order is the order of the elements written, and qbXML expects children in a fixed
  // sequence.
  static const std::tuple<std::string_view, std::string_view, size_t> kFields[] = {
      {"addr1", "Addr1", 41}, {"addr2", "Addr2", 41}, {"city", "City", 31}, {"state", "State", 21},
      {"postalCode", "PostalCode", 13}};
  if (!addr.isObject()) return "";
  bool any = false;
  std::string inner;
  for (const auto& [key, name, longest] : kFields) {
    std::string v = addr.memberText(key);
    any = any || !v.empty();
    inner += el(name, cut(v, longest));
  }
  if (!any) return "";
  return "<" + std::string(tag) + ">" + inner + "</" + std::string(tag) + ">";
}

std::string rs::err() const {
  if (!msg.empty()) return msg + " (QuickBooks error " + code + ")";
  return "QuickBooks error " + code;
}

Result<std::vector<rs>> answers(std::string_view response) {
  auto root = parseXML(response);
  if (!root) return fail(root.error());
  const xnode* msgs = root->find("QBXMLMsgsRs");
  if (msgs == nullptr) return failMsg("QuickBooks sent back something unexpected");
  std::vector<rs> out;
  for (const auto& kid : msgs->Kids) {
    auto attr = [&](const char* name) {
      auto it = kid.Attr.find(name);
      return it == kid.Attr.end() ? std::string() : it->second;
    };
    // The kid is copied, so an answer outlives the tree. One without a statusCode gets an empty
    // code, and then neither ok nor notFound holds.
    out.push_back({attr("statusCode"), attr("statusSeverity"), attr("statusMessage"), kid});
  }
  return out;
}

}  // namespace tessary::acctsync
