#include "masterkey/source/ocrfiles.h"

#ifdef MASTERKEY_OCR_EMBEDDED
#include "embedded/masterkey_ocr.h"
#endif

namespace tessary::masterkey {

const web::EmbeddedSet& ocrFiles() {
#ifdef MASTERKEY_OCR_EMBEDDED
  return web::embedded::masterkey_ocr;
#else
  // A build without the embedding step has no reader to serve.
  static const web::FileSet files;
  return files.set();
#endif
}

}  // namespace tessary::masterkey
