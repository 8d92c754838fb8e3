#pragma once
// Content types by file extension: the one table the file server and the web guard both read.

#include <string_view>

namespace tessary::web {

// The extension of the last path segment, dot included (".js"); "" when it has none.
std::string_view extensionOf(std::string_view path);
// The Content-Type for an extension with its dot (letter case ignored); "" when the table has no row.
std::string_view typeForExtension(std::string_view ext);

}  // namespace tessary::web
