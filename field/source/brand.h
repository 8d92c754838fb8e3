#pragma once
// The shop's own name, phone, e-mail and logos from the company profile in the data folder, with
// the suite's built-in logos (shared/company) behind them. Read anew on every call.

#include <optional>
#include <string>

#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/static.h"

namespace tessary::field {

struct ShopInfo {
  std::string name, phone, email;  // trimmed; empty when missing or not text
};

ShopInfo shopInfo(const std::string& dataDir);
// The /api/brand answer (any method).
void serveBrand(web::ResponseWriter& w, const std::string& dataDir);
// /logo.png and /logo_print.jpg: the company's blob when it reads and isn't empty, else the
// built-in file of the same path (any method).
void serveShopLogo(web::ResponseWriter& w, const web::Request& r, const std::string& dataDir,
                   const std::string& builtIn);

// The company folder of the current data folder.
std::string rvCompanyDir();
// The whole profile; an empty object when it can't be read.
json::Value companyInfo();
// The print logo of the current data folder; none when it can't be read or is empty.
std::optional<std::string> companyPrintLogo();

// The phone app's files with the suite's built-in logos ("/logo.png", "/logo_print.jpg") added,
// sorted, without copying any bytes.
const web::EmbeddedSet& withBuiltinLogos(const web::EmbeddedSet& own);

void handleBrand(web::ResponseWriter& w, web::Request& r);
void handleShopLogo(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
