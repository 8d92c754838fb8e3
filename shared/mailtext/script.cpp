/*
 * Hands out the embedded script set by reference, without a copy.
 */
#include "shared/mailtext/script.h"

#include "embedded/mailtext_script.h"

namespace tessary::mailtext {

const web::EmbeddedSet& scriptFiles() { return web::embedded::mailtext_script; }

}  // namespace tessary::mailtext
