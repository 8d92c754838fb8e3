#pragma once
// The public quote page's HTML: the short pages (not found, errors), the company block and the
// quote page with its state box, document, PDF link and the Accept and Decline forms. No script,
// styles inline, pictures as data addresses, every value escaped.

#include <string>
#include <string_view>

#include "shared/json/json.h"
#include "shared/web/response.h"

namespace tessary::field {

// A short page: the company block, the title as heading and body (HTML), with that status.
void qpPage(web::ResponseWriter& w, int status, std::string_view title, std::string_view bodyHTML);
// The print logo as a JPEG data address, "" when there is none or it is 3 MiB or more.
std::string qpLogoData(const std::string& logo);
// The company block: print logo, name and address lines.
std::string qpCompanyHTML();

struct QuotePageIn {
  const json::Value* doc = nullptr;     // the quote as drawn (with _fromEmail)
  const json::Value* system = nullptr;  // the customer on file, or null
  std::string path;                     // the own path, no query
  std::string want;                     // "accept", "decline" or anything
  bool done = false;
  std::string error, name, comment;
};
// The quote page, status 200.
void qpQuotePage(web::ResponseWriter& w, const QuotePageIn& in);

}  // namespace tessary::field
