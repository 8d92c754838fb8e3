/*
 * Returns the embedded set by reference, so callers share one copy.
 */
#include "masterkey/source/webfiles.h"

#include "embedded/masterkey_web.h"

namespace tessary::masterkey {

const web::EmbeddedSet& webFiles() { return web::embedded::masterkey_web; }

}  // namespace tessary::masterkey
