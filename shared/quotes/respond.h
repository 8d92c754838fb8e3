#pragma once
// Answer links of quotes: the key kept on the quote that opens its public page, the customer's
// answer address made from the published base, and why an e-mail goes without Accept / Decline.

#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::quotes {

// The quote's answer key: a stored valid key as it is (nothing written), else a new one stored
// with respondMade. Written only over the revision read, so a change made meanwhile by another
// program is kept (read again, at most 4 tries); a valid key found on the re-read wins.
Result<std::string> quoteRespondKey(const std::string& dataDir, std::string_view id);

// base (trimmed, "/" added) + "q/" + id + "/" + key; "" unless the base is an https:// address and
// the id and key have their forms.
std::string quoteRespondURL(std::string_view base, std::string_view id, std::string_view key);

// "" when an e-mail of the quote can carry the buttons, else the reason why not. respondUrl is the
// base the mail sender publishes; one that isn't https:// counts as none.
std::string quoteButtonsWhy(const json::Value& quote, std::string_view respondUrl);

}  // namespace tessary::quotes
