#pragma once
// The door-and-lock survey record: its ids, its stored form, the text form every rule compares
// and cleans by, the survey and opening fields with their limits, and the cleaning of hardware
// lines and lock lists. The dispatch, key shop and field programs write surveys with this code.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <optional>
#include <utility>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/store/coll.h"

namespace tessary::survey {

using store::DeletedSurveyPhotos;
using store::DeletedSurveys;
using store::SurveyPhotos;
using store::Surveys;

// Survey, opening, photo and plan ids: 6 to 40 of a-z and 0-9.
bool fieldID(std::string_view id);
// The form of a survey's systemId and orderId: 3 to 64 of A-Z, a-z, 0-9, "_" and "-".
bool fsvSysID(std::string_view id);
// A new id for a survey, photo or plan: 14 characters of a-z and 0-9 from the cryptographic source.
std::string fsvNewID();

// Most openings one survey holds.
inline constexpr std::size_t kMaxOpenings = 1000;
inline constexpr const char* kTooManyOpenings =
    "A survey can hold up to 1000 openings - start a second survey for the rest.";

// The survey-level fields a save merges and cleans, in order.
inline constexpr std::array<std::string_view, 9> fsvSurveyFields{
    "title", "notes", "custNotes", "systemId", "orderId", "customer", "status", "incRec", "incLabor"};
// The customer block's keys, in order.
inline constexpr std::array<std::string_view, 10> fsvCustFields{"name", "site",    "addr1",   "addr2", "city",
                                                              "state", "zip", "contact", "phone", "email"};
// The 76 fields of an opening, in order.
extern const std::array<std::string_view, 76> fsvOpeningFields;
// Most characters an opening field's text keeps.
std::size_t openingLimit(std::string_view key);

// The text form of a value: a text as it is, true/false, a number in plain decimal digits that
// read back as the same double, "" for null, a list or object as compact JSON with sorted keys.
std::string fsvStr(const json::Value& v);
// The text form of obj's member key; "" when obj is no object or lacks the key.
std::string fsvStr(const json::Value* obj, std::string_view key);
// A JSON number as a double, and whether the value was one.
std::pair<double, bool> svNum(const json::Value& v);
// Text trimmed of white space at both ends, then cut to max characters.
std::string clip(std::string_view s, std::size_t max);

// Hardware or labor lines (text, no, qty, price) as a save keeps them: at most 50.
json::Value svPartsClean(const json::Value& v);
// Lock entries (lockType, lockBrand, lockModel, lockFunction, finish, backset): at most 10.
json::Value svLocksClean(const json::Value& v);
// One opening field's value as a save stores it; nullopt when the key is left out (a line or
// lock list where no entry survived).
std::optional<json::Value> cleanOpeningValue(std::string_view key, const json::Value& v);

// The stored form: compact, keys in byte order, <, > and & unescaped, no line break after it.
Result<std::string> fsvEncode(const json::Value& survey);
// A stored record; anything but a JSON object is "the survey file could not be read".
Result<json::Value> fsvDecode(std::string_view bytes);
// The record of id in the data folder: the store's error when it can't be had.
Result<json::Value> fsvGet(const std::string& dataDir, std::string_view id);
// The current time stamp as records carry them: local time, RFC 3339 to the second with the offset.
std::string fsvNow();

}  // namespace tessary::survey
