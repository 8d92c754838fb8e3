#pragma once
// This computer's settings file of a desk program ("settings.json" in its local folder), written
// whole; what it holds is each program's own.

#include <functional>
#include <optional>
#include <string>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::deskframe {

// settings.json in the program's local folder.
std::string settingsPath();

// The file's JSON object, read afresh; nullopt when it is missing, unreadable or not an object. A
// file cut short is read as far as it goes, so its first complete members still count.
std::optional<json::Value> readSettingsFile();

// Keeps a file at path that exists but can't be read or doesn't decode whole (decodesWhole false)
// as <path>.bad-<local time>, so nothing it held is lost before it is written over. The new name,
// or "" when there was nothing to keep aside; an error when it couldn't be moved.
Result<std::string> keepAsideBad(const std::string& path,
                                 const std::function<bool(const std::string&)>& decodesWhole);

// Writes text to the file atomically, making the local folder first. A file already there that
// can't be read or doesn't decode whole (decodesWhole false) is kept as settings.json.bad-<local
// time> first, so nothing it held is lost; when it can't be kept aside nothing is written.
Status writeSettingsFile(const std::string& text,
                         const std::function<bool(const std::string&)>& decodesWhole);

}  // namespace tessary::deskframe
