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
inline bool dirReachable(const std::string& path) { return deskframe::folderReachable(path); }

// 503 {"error": "data folder not reachable"}.
void answerUnreachable(web::ResponseWriter& w);

// Splits data.json in dir into key system records and specs.json, once: nothing happens when
// dir already has a systems folder (unless an earlier split of it was cut short) or the file
// isn't JSON. Only when every write succeeded is the file renamed data.json.migrated; otherwise
// it stays, the failure is logged and kept for the data-folder answer, and the next call tries
// again, writing only what isn't there yet.
Status splitLegacy(const std::string& dir);
// The last split's failure ("" when it succeeded or there was nothing to split).
std::string legacySplitError();

// Copies this computer's key systems, pictures, documents, work orders and specs.json from
// `from` into `to`, never overwriting a file there. The first failure stops the copy.
Status copyTree(const std::string& from, const std::string& to);

void handleDataDir(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::masterkey
