#pragma once
// The shop's company profile (company/company.json) and its two logos, shared by the key shop and
// dispatch programs: the functions every document builder calls, and the routes that read and
// change them.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/json/json.h"
#include "shared/web/host.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/static.h"

namespace tessary::company {

inline constexpr std::string_view kDefaultName = "Your Company Name";

std::string companyFile(const std::string& dataDir);
// The profile; an empty object when the file is missing, unreadable or not JSON.
json::Value companyInfo(const std::string& dataDir);
std::string companyName(const json::Value& profile);
// The address lines under the company name, the e-mail argument winning over the profile's.
std::vector<std::string> companyLinesAs(const json::Value& profile, std::string_view email);
// The company block of a document: the profile's lines for the sender the route put on the
// record as `_fromEmail` (none: the profile's own e-mail).
std::vector<std::string> companyLinesFor(const json::Value& profile, const json::Value& record);
// The printout logo's JPEG bytes; empty when there is none.
std::string companyPrintLogo(const std::string& dataDir);
// Width and height in millimetres for the printout logo; a width of 0 means "from the ratio".
std::pair<double, double> pdfLogoSize(std::string_view jpeg);
// Pixel size from a PNG or JPEG header; nothing when it can't be read.
std::optional<std::pair<int, int>> pictureSize(std::string_view bytes);
// The bytes of a base64 data URL (or plain base64); empty when it doesn't decode.
std::string decodeDataURL(std::string_view text);

// The built-in logos ("/logo.png", "/logo_print.jpg") shown while the shop has none of its own.
const web::EmbeddedSet& builtinLogos();
// The Company Info screen's script, "/companyinfo.js" (global CompanyInfo).
const web::EmbeddedSet& webScripts();

// /api/company, /api/company/logo (behind the permission key "company"), /company/logo.png and
// /company/logo_print.jpg (the shop's logo, else the built-in one), each under the host's data
// lock. Who changes the profile is the host's person; the key shop's answer also names this
// computer's sender address.
void companyRoutes(web::Router& router, const web::Host& host);

void handleCompany(const web::Host& s, web::ResponseWriter& w, web::Request& r);
void handleCompanyLogo(const web::Host& s, web::ResponseWriter& w, web::Request& r);
void handleCompanyLogoFile(const web::Host& s, web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::company
