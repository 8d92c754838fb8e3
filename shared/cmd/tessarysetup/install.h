#pragma once
// Installing the suite from the built-in package and taking it off again, with the page's routes.

#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/request.h"

namespace tessary::setup {

// GET /api/programs: the package's programs with their versions, what is installed, the folder.
json::Value apiPrograms();
// POST /api/install {programs: [keys]}: installs, then answers as /api/programs plus `notes`.
Result<json::Value> apiInstall(web::Request& r);
// POST /api/uninstall {sure: true}: {ok: true, notes}.
Result<json::Value> apiUninstall(web::Request& r);

// Takes the suite off this computer; the notes say what is left for the next restart.
std::vector<std::string> uninstall();

}  // namespace tessary::setup
