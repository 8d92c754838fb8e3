#pragma once
// The key-sheet reader's script and its text recognition files (under /ocr/), built into the program.

#include "shared/web/static.h"

namespace tessary::masterkey {

const web::EmbeddedSet& ocrFiles();

}  // namespace tessary::masterkey
