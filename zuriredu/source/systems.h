#pragma once
// Key systems as the office edits them. The key shop program owns the keying of these records;
// the office may change only the customer side, so a save is merged into the stored record
// member by member instead of being stored as sent.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::zuriredu {

// /api/system: GET the record, PUT a save (merged, or a new customer without keys).
void handleSystem(web::ResponseWriter& w, web::Request& r);

// Copies into stored (an object) what the office may change of sent (an object).
void mergeZurireduEdit(json::Value& stored, const json::Value& sent);
// The extra signature cards after a save, or nothing when the sent ones aren't a list of cards.
std::optional<json::Value> mergeMoreCards(const json::Value* stored, const json::Value* sent);
// A new record made from what the office sent, or the refusal text.
std::expected<json::Value, std::string> newSystemFromZuriredu(const std::string& dataDir,
                                                              const std::string& id, const json::Value& sent);
// Writes a new record only while no record has that id (ErrConflict otherwise); the new revision.
Result<std::string> createSystem(const std::string& dataDir, const std::string& id, std::string_view bytes);

// The stored record as an object, or nothing for a bad id, a missing record or one that isn't an object.
std::optional<json::Value> readSysRaw(const std::string& dataDir, const std::string& id);
// No manual keys, doors or top master keys.
bool sysHasNoKeys(const json::Value& rec);
// The text without any white space, upper case: how registration numbers are compared.
std::string regKey(std::string_view text);
// "^[a-z0-9]{6,40}-(front|back)$": a signature-card picture id.
bool imageIDOK(std::string_view id);
// "^[a-z0-9]{6,60}-d[a-z0-9]{4,40}$": a customer document id.
bool docIDOK(std::string_view id);

}  // namespace tessary::zuriredu
