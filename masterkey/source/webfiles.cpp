#include "masterkey/source/webfiles.h"

namespace tessary::masterkey {

const web::EmbeddedSet& webFiles() {
  // A start page until the desk app's shell is served here.
  static const web::FileSet files = [] {
    web::FileSet set;
    set.add("/index.html",
            "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tessary "
            "Bitwell</title></head>\n"
            "<body><h1>Tessary Bitwell</h1><p>The key shop program is running.</p>\n"
            "<script src=\"/start.js\"></script></body></html>\n");
    // The program ends a while after its last window stops calling in.
    set.add("/start.js",
            "\"use strict\";\nfunction beat() { fetch(\"/api/heartbeat\").catch(function () {}); }\n"
            "beat();\nsetInterval(beat, 10000);\nwindow.addEventListener(\"focus\", beat);\n");
    return set;
  }();
  return files.set();
}

}  // namespace tessary::masterkey
