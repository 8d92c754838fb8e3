#pragma once
// Saving purchase orders: a new PO split into one per vendor, or an existing one changed in place
// after the conflict check, with its status moves and history.

#include <functional>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::purchasing {

// Who saves, as the program names them.
struct SaveBy {
  std::string by;    // display name (the program's own form)
  std::string tech;  // the signed-in technician, "" outside the field program
  std::string from;  // "zuriredu", "field" or "bitwell"
  // Whether a key-system record with the id is on file.
  std::function<bool(const std::string& systemID)> customerOnFile;
};

struct Saved {
  std::vector<json::Value> pos;  // made, changed or found; on a conflict the stored record
  bool conflict = false;
};

// The whole save, under poMu. A refusal for what was sent is ErrRefused with its sentence.
Result<Saved> savePOs(const std::string& dataDir, const json::Value& req, const SaveBy& who);

}  // namespace tessary::purchasing
