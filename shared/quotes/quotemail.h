#pragma once
// The two bodies of a quote e-mail, made from the typed message: the Accept / Decline addresses
// (text) or buttons (HTML) go between the message and its sign-off, so the sign-off stays last.

#include <string>
#include <string_view>
#include <utility>

#include "shared/json/json.h"

namespace tessary::quotes {

// The message (CR LF made LF) split before its sign-off: (body, sign-off). The first of "thank
// you", "thanks", "sincerely", "regards" (any case, at a line's start, not the first line) that
// occurs decides, at its last occurrence; none: the whole message and "".
std::pair<std::string, std::string> quoteSignOff(std::string_view message);

// The plain body: the message as typed without an address, else with the Accept and Decline
// lines before the sign-off.
std::string quoteMailText(std::string_view message, std::string_view address);

// What the HTML body shows of the shop: its name (the logo's alt text) and the logo's size in
// pixels (height 0: no logo).
struct QuoteMailShop {
  std::string name;
  int logoW = 0, logoH = 0;
};

// The HTML body: logo (cid:quotelogo), the message as paragraphs, the quote's facts, the buttons
// when there is an address, the attachment line and the sign-off. Every value is escaped.
std::string quoteMailHTML(std::string_view message, const json::Value& quote, std::string_view address,
                          const QuoteMailShop& shop);

}  // namespace tessary::quotes
