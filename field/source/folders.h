#pragma once
// The program's settings folder under the user's application data, honouring the folder of the
// program's older name.

#include <string>
#include <string_view>

namespace tessary::field {

// The application-data base: APPDATA's stand-in, else the home folder's, else ".".
std::string appDataBase();

// base/name when it exists; else base/oldName when that exists; else base/name. Creates nothing.
std::string appFolder(const std::string& base, std::string_view name, std::string_view oldName);

// The settings folder (TessaryRovarin, or WendlesRovarin where only that one exists), created
// owner-only with its parents on every call; a failure shows in the file operation that follows.
std::string appDir();

}  // namespace tessary::field
