#include "zuriredu/source/webfiles.h"

#ifdef ZURIREDU_EMBEDDED
#include "embedded/zuriredu_web.h"
#endif

namespace tessary::zuriredu {

const web::EmbeddedSet& webFiles() {
#ifdef ZURIREDU_EMBEDDED
  return web::embedded::zuriredu_web;
#else
  // A build without the embedding step still serves a page.
  static const web::FileSet files = [] {
    web::FileSet set;
    set.add("/index.html",
            "<!doctype html><title>Tessary Zuriredu</title><p>Tessary Zuriredu is running.</p>\n");
    return set;
  }();
  return files.set();
#endif
}

}  // namespace tessary::zuriredu
