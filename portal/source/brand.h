#pragma once
// The shop's own name and logo in the customers' app: logo files, contact data, the manifest and
// the three app icons drawn from the logo (with the app's own files when the shop has none).

#include <string>
#include <string_view>

#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::portal {

struct ShopInfo {
  std::string name;
  std::string phone;
  std::string email;
};
// company/company.json's name, phone and email, trimmed; empty when it can't be read.
ShopInfo shopInfo(const std::string& dataDir);

// A short form of the shop's name (at most 12 characters) for the home screen.
std::string shortName(std::string_view name);

// The PNG bytes of an icon path ("/icon-192.png" ...) for the shop's logo, or the embedded icon.
std::string shopIcon(const std::string& dataDir, std::string_view path);

// Answers a brand path; false when the path is not one.
bool serveBrandFile(web::ResponseWriter& w, web::Request& r, const std::string& path);

// The embedded file of the app's web folder ("" when there is none).
std::string_view webFile(std::string_view path);

}  // namespace tessary::portal
