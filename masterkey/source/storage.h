#pragma once
// What the web app stores, one document per request, each change checked against the revision
// the sender last loaded: key systems, the lock platform specifications, work orders, the next
// document number; the dispatch settings, price list and vendors read-only.

#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::masterkey {

// The work order to store for a save: the stored `invoice` (when not null) is kept in a sent
// order that has no `invoice` member; anything else is stored as sent.
std::string keyOrderOnSave(std::string_view sent, const std::string& stored);

// Writes a whole file of the data folder only while its revision is still ifRev ("" = must not
// exist yet): ErrConflict and nothing written otherwise.
Result<std::string> putFile(const std::string& path, std::string_view data, std::string_view ifRev);

// What the apps are told when specs.json is there but can't be read.
const std::string& unreadableSpecs();

void handleSystem(web::ResponseWriter& w, web::Request& r);
void handleSpecs(web::ResponseWriter& w, web::Request& r);
void handleOrder(web::ResponseWriter& w, web::Request& r);
void handleNextNo(web::ResponseWriter& w, web::Request& r);
void handleDSettings(web::ResponseWriter& w, web::Request& r);
// The price list and the vendors file, read only: the dispatch program changes them.
void handleParts(web::ResponseWriter& w, web::Request& r);
void handleVendors(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::masterkey
