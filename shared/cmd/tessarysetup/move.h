#pragma once
// Moving the shop to another server: the page's routes on the old server (what there is, packing
// up, undo), the search for places and move files, and the settings a restore writes back.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/store/pg/config.h"
#include "shared/web/request.h"
#include "shared/web/router.h"

namespace tessary::setup {

struct MovePlace {
  std::string path;
  std::string label;
  bool removable = false;
};
// Removable drives first, then the Desktop and Documents folders that exist.
std::vector<MovePlace> movePlaces();
// The move files found on the places and in $TESSARY_MOVE_DIR, newest first, as the answer's rows.
json::Value findMoveFiles();

// Writes the carried info values into the new server's database and clears a moved mark there.
Status restoreInfo(const store::pg::Config& cfg, const std::map<std::string, std::string>& info);

json::Value apiMove();
Result<json::Value> moveExport(const std::string& to);
Result<json::Value> moveUndo();

// /api/move, /api/move/export, /api/move/undo.
void addMoveRoutes(web::Router& router);

// Test seam: the wait between setting the moved mark and reading the data (6 s). Returns the old.
std::chrono::milliseconds setMoveSettleForTest(std::chrono::milliseconds d);

}  // namespace tessary::setup
