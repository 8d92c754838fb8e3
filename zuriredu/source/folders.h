#pragma once
// The program folders under the user's application data: this program's own and the key
// shop program's (whose settings name the shop's data folder).

#include <string>
#include <string_view>

namespace tessary::zuriredu {

// The application-data base folder ("." when none can be found).
std::string appDataBase();

// base/name when it exists; else base/oldName when that exists; else base/name. Creates nothing.
std::string appFolder(const std::string& base, std::string_view name, std::string_view oldName);

// This program's folder, created owner-only with its parents on every call (errors ignored).
std::string appDataDir();

// The key shop program's application-data folder (not created).
std::string keyShopDir();

}  // namespace tessary::zuriredu
