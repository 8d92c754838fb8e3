#pragma once
// This computer's settings file of a desk program ("settings.json" in its local folder), written
// whole; what it holds is each program's own.

#include <functional>
#include <optional>
#include <string>

#include "shared/core/error.h"
#include "shared/json/members.h"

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

// The settings as their member list reads them: each member on its own, so one of the wrong type
// loses nothing else, names matched in any letter case; empty values when there is no file.
template <class S>
S loadSettingsAs(const json::Members<S>& list) {
  S s;
  if (auto v = readSettingsFile()) (void)json::readMembers(*v, s, list, json::Value::NameCase::Ignore);
  return s;
}

// Writes the settings whole in the list's order (two-blank indentation). A file there that
// doesn't decode whole by the same list (an object whose known members have their types) is kept
// aside first.
template <class S>
Status saveSettingsAs(const S& s, const json::Members<S>& list) {
  json::Writer out({.indent = 2});
  json::writeMembers(out, s, list);
  return writeSettingsFile(out.str(), [&list](const std::string& text) {
    auto v = json::parse(text);
    S scratch;
    return v && v->isObject() && json::readMembers(*v, scratch, list, json::Value::NameCase::Ignore).has_value();
  });
}

}  // namespace tessary::deskframe
