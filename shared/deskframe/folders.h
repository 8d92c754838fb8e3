#pragma once
// The programs' folders under the user's application data, where a folder of a program's older
// name is used as long as the new one isn't there.

#include <string>
#include <string_view>

namespace tessary::deskframe {

// The application-data base folder ("." when none can be found).
std::string appDataBase();

// base/name when it exists; else base/oldName when that exists; else base/name. Creates nothing.
std::string appFolder(const std::string& base, std::string_view name, std::string_view oldName);

}  // namespace tessary::deskframe
