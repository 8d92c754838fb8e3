#pragma once
// Invoices read for bills: the upload is kept as a scan under a random token, read, and answered
// with the fields found; saving the bill moves the scan to the bill's invoice file. Scans never
// saved with a bill go after a day. The same routes show a scan or a bill's invoice in a tab.

#include <functional>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/web/host.h"
#include "shared/web/router.h"

namespace tessary::ap {

inline constexpr std::size_t kScanMax = 25 * 1024 * 1024;

// "pdf", "jpg" or "png" by the first bytes, else "".
std::string apKind(std::string_view b);
// The content type of a kind, "" for another.
std::string apExtType(std::string_view kind);
// ^[a-z0-9]{20}\.(pdf|jpg|png)$
bool apScanTokOK(std::string_view token);
// A new token of the kind, from the cryptographic source.
std::string apNewScanToken(std::string_view kind);
// Deletes every scan last changed more than 24 hours ago; failures are ignored.
void apScanCleanup(const std::string& dataDir);
// Moves the scan to the bill's invoice file (any other kind of it removed): the kind, or "" for
// no token.
Result<std::string> apAttachScan(const std::string& dataDir, const std::string& billId, const std::string& token);
// The download name of a bill's invoice: vendor and number without other characters, then the kind.
std::string apFileName(std::string_view vendor, std::string_view billNo, std::string_view kind);

// Registers /api/ap/scan, /api/ap/file and /api/ap/scanfile behind the permission key "ap".
void apScanRoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::ap
