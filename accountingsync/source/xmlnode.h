#pragma once
// The qbXML toolkit of the QuickBooks Desktop steps: the request document's frame, the text rules
// that keep requests plain ASCII, element and reference writers, and a small lenient XML reader
// (also used for the Web Connector's SOAP calls) with the reader of an answer's status codes.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accountingsync/source/config.h"
#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::acctsync {

// One element: local names only, all character data directly inside joined in document order.
struct xnode {
  std::string Name;
  std::map<std::string, std::string> Attr;
  std::string Text;
  std::vector<xnode> Kids;

  // The first descendant (depth first, document order) named name; the node itself isn't tested.
  const xnode* find(std::string_view name) const;
  // The trimmed text of the child reached by the path of first kids; "" when there is none.
  std::string s(std::initializer_list<std::string_view> path) const;
  // s as a decimal number; 0 (num: none) when empty or not a number.
  double f(std::initializer_list<std::string_view> path) const;
  std::optional<double> num(std::initializer_list<std::string_view> path) const;
};

// Deeper documents are refused: no answer of QuickBooks or the Web Connector nests this far.
inline constexpr size_t kMaxXMLDepth = 256;

// The root "#root" whose kids are the document's top elements. Lenient: an end tag closes the open
// elements inside the one it names, an unknown entity stays text, no entity definitions are read,
// other encodings are taken byte for byte. End of input inside an element is an error.
Result<xnode> parseXML(std::string_view doc);

// The whole request document around one message (made ASCII by qbASCII).
std::string qbDoc(std::string_view message);
// Plain ASCII for QuickBooks: typographic marks as their plain forms, other Latin-1 characters as
// decimal references, anything else dropped.
std::string qbASCII(std::string_view text);
// Escaped for XML text and attributes; tab, line feed and carriage return as references; what XML
// doesn't allow (and bad UTF-8) becomes U+FFFD.
std::string xesc(std::string_view text);
// <name>value</name>, the value escaped untrimmed; nothing for a blank value.
std::string el(std::string_view name, std::string_view value);
// The value trimmed and cut to at most n characters.
std::string cut(std::string_view value, size_t n);
// A quantity: five decimals at most, trailing zeros dropped ("2.5", "3", "0").
std::string qtyStr(double v);
// Money: two decimals, halves away from zero ("12.50").
std::string moneyStr(double v);
// <tag><ListID>..</ListID></tag>, else with FullName, else nothing.
std::string refXML(const std::optional<QbRef>& ref, std::string_view tag);
// The address (an addr JSON object) as <tag> with Addr1, Addr2, City, State, PostalCode cut to
// 41, 41, 31, 21, 13 characters; nothing when there is no address or it is all blank.
std::string addrXML(const json::Value& addr, std::string_view tag);

// One answer inside a qbXML response.
struct rs {
  std::string code, sev, msg;
  xnode n;
  bool ok() const { return code == "0"; }
  bool notFound() const { return code == "1" || code == "500"; }
  // "<message> (QuickBooks error <code>)", or "QuickBooks error <code>" without a message.
  std::string err() const;
};
// The answers of a response, in order; "QuickBooks sent back something unexpected" without
// QBXMLMsgsRs.
Result<std::vector<rs>> answers(std::string_view response);

}  // namespace tessary::acctsync
