#pragma once
// The key shop web app's files, built into the program.

#include "shared/web/static.h"

namespace tessary::masterkey {

const web::EmbeddedSet& webFiles();

}  // namespace tessary::masterkey
