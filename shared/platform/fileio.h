#pragma once
// Small whole-file helpers of the platform stand-ins (start-up entries, the service table).

#include <filesystem>
#include <string>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::platform {

// The whole file; a missing one is ErrNotFound.
Result<std::string> readWholeFile(const std::filesystem::path& path);

// Owner-only (0600), written whole under a unique temporary name, synced and renamed over the target.
Status writeFileAtomic(const std::filesystem::path& path, const std::string& text);

// One plain file name: letters, digits, ".", "-" and "_", not starting with ".".
bool plainFileName(std::string_view name);

}  // namespace tessary::platform
