#pragma once
// The office side of the mail outbox: the office and key shop programs queue their documents as
// mail jobs for the field program's sender, after checking that the sender is there, and follow
// or take back what they queued. The pieces the routes rest on are here; routes.h mounts them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/mailout/mailout.h"
#include "shared/web/host.h"
#include "shared/web/request.h"

namespace tessary::mailqueue {

inline constexpr const char* kTypeAddress = "Type the email address.";
inline constexpr const char* kTypeVendorAddress = "Type the vendor's email address.";
inline constexpr const char* kTypeCustomerAddress = "Type the customer's email address.";

// The recipients of a text: split at blanks, tabs, line feeds, commas and semicolons, each piece
// one mailbox (a piece holding a control character is none), at most ten; the bare addresses in
// their order, duplicates kept. No piece at all gives noneText, more than ten tooManyText.
Result<std::vector<std::string>> mailAddrs(std::string_view text, std::string_view noneText,
                                           std::string_view tooManyText = "Ten addresses at most.");

// The attachment addresses a program lets its people e-mail (prefixes of its own routes).
std::span<const std::string_view> mailAttachOK(web::Program program);

// One attachment as the program's own route answered it.
struct Fetched {
  std::string bytes, name, type;
};
// Runs the program's own route for addr in-process as the person of r (cookies, Host, peer and TLS
// state carried over), through the host's permission step; the sentence of a refusal or failure.
Result<Fetched> mailAttachment(const web::Host& host, const web::Request& r, std::string_view addr);

// The extension an attachment is kept under: the name's own, lower-cased, when 1 to 5 letters or
// digits follow its last dot (and no slash or backslash does), else ".bin".
std::string attachExt(std::string_view name);

// The `id` of an address's query: the first id=<work order id> that ends at "&" or the end.
std::string queryOrderID(std::string_view addr);

// The sender's status as the mail routes answer it under `rv`.
std::string rvJSON(const mailout::SenderStatus& s);
// "" when mail may be queued; else why not, as the person is told.
std::string senderRefusal(const mailout::SenderStatus& s);

}  // namespace tessary::mailqueue
