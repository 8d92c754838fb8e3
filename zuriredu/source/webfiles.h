#pragma once
// The office web app's files, built into the program.

#include "shared/web/static.h"

namespace tessary::zuriredu {

const web::EmbeddedSet& webFiles();

}  // namespace tessary::zuriredu
