// The QR code library's functions the suite calls, each going to the library loaded at the first
// call, written against the library's own declarations.

#include <qrencode.h>

#include "shared/lazylib/lazylib.h"

namespace {
constexpr const char* kLib = "libqrencode.so.4";
}

TESSARY_LAZY_C(QRcode*, QRcode_encodeString8bit, (const char* string, int version, QRecLevel level),
                 (string, version, level))
TESSARY_LAZY_C(void, QRcode_free, (QRcode * qrcode), (qrcode))
