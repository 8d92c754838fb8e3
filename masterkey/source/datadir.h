#pragma once
// The data folder: the choice at start (shop database, this computer's setting, or the local
// folder), the reachability test of the data handlers, the split of the single-file store of
// early versions, and the switch to another folder from the web app.

#include <string>

#include "shared/core/error.h"
#include "shared/deskframe/datafolder.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::masterkey {

// The managed database folder when this computer is set up for the shop database, else the
// settings' dataDir when not blank, else the local folder.
std::string chooseDataDir();

// The managed database folder, or "" when this computer keeps a data folder of its own; the
// shop database note ("" when this computer doesn't use the database).
using deskframe::managedDir;
using deskframe::managedNote;

// The folder can be examined through the data store and is a folder.
bool dirReachable(const std::string& path);

// 503 {"error": "data folder not reachable"}.
void answerUnreachable(web::ResponseWriter& w);

// Splits data.json in dir into key system records and specs.json, once: nothing happens when
// dir already has a systems folder or the file isn't JSON; afterwards the file is renamed
// data.json.migrated.
void splitLegacy(const std::string& dir);

// Copies this computer's key systems, pictures, documents, work orders and specs.json from
// `from` into `to`, never overwriting a file there. The first failure stops the copy.
Status copyTree(const std::string& from, const std::string& to);

void handleDataDir(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::masterkey
