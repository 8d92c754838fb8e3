#include "masterkey/source/webfiles.h"

#include "embedded/masterkey_page.h"

namespace tessary::masterkey {

// A start page with the desk sign-in until the desk app's shell is served here.
const web::EmbeddedSet& webFiles() { return web::embedded::masterkey_page; }

}  // namespace tessary::masterkey
