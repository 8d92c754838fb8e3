#pragma once
// The web apps' copy of the e-mail text rules (mailtext.js), built into the program and served
// at /mailtext.js.

#include "shared/web/static.h"

namespace tessary::mailtext {

const web::EmbeddedSet& scriptFiles();

}  // namespace tessary::mailtext
