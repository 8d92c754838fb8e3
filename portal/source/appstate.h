#pragma once
// The customer portal's frame: fixed values, its own folder and settings, the log, the data
// folder worked out at every use, and the small helpers every part of the program uses.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/platform/runvalue.h"
#include "shared/platform/svcinstall.h"
#include "shared/web/jsonio.h"
#include "shared/web/baseports.h"
#include "shared/web/response.h"

namespace tessary::portal {

inline constexpr const char* kVersion = "1.31";
inline constexpr int kPublicPort = web::baseport::kPortalPublic;
inline constexpr int kSetupPort = web::baseport::kPortalSetup;
inline constexpr int kFunnelPort = 8443;
inline constexpr const char* kName = "TessaryCustomerPortal";
inline constexpr const char* kOldName = "RoreduvUridevevAdivor";
// The writer tag of every atomic write into the data folder.
inline constexpr const char* kTag = "portal";

// The ports with TESSARY_PORT_OFFSET added.
int publicPort();
int setupPort();
// http://127.0.0.1:<setup port>/
std::string setupURL();

// ---- this program's own folder, settings and log ----
// The application-data folder (APPDATA's stand-in).
std::string appDataBase();
// "TessaryCustomerPortal" there, or the older name when only that exists.
std::string localDir();
// settings.json of the local folder as a map of strings; missing or unreadable: empty.
std::map<std::string, std::string> localSettings();
Status saveLocalSettings(const std::map<std::string, std::string>& s);
// Opens portal.log (0600, appended); until then, and when it can't be opened, lines go to stderr.
void openLog();
// "YYYY/MM/DD HH:MM:SS text\n" in local time.
void logLine(std::string_view text);

// ---- the data folder ----
std::string dataDir();
// The store can stat the path and it is a folder.
bool reachable(const std::string& path);

// ---- helpers ----
// The portal's JSON answers: charset utf-8, HTML characters escaped, Cache-Control no-store, a line
// feed at the end.
inline constexpr web::JsonForm kJsonForm{.escapeHtml = true, .charset = true, .noStore = true};
inline constexpr web::JsonOut jsonOut{kJsonForm};
inline constexpr web::JsonErrorOut jsonError{kJsonForm};
// A request body as the portal decodes it: a JSON object (none otherwise), its text members
// named in any case, each a string or missing ("" then), and the picture ids of `photos` (a list
// of strings or missing); false when a member has another type.
std::optional<json::Value> bodyObject(const Result<std::string>& body);
bool readTexts(const json::Value& obj, std::initializer_list<std::pair<const char*, std::string*>> members);
bool readPhotoIDs(const json::Value& obj, std::vector<std::string>& out);
// Control characters but the line feed become blanks, the ends are trimmed, then the text is cut
// to n characters (not bytes).
std::string clip(std::string_view text, size_t n);
// Makes the parent folder (error ignored) and writes atomically with the "portal" tag.
Status writeAtomic(const std::string& path, std::string_view bytes);
// Indented by one blank, then writeAtomic.
Status writeJSON(const std::string& path, const json::Value& v);

// ---- services and start with the computer ----
const platform::RunSpec& runSpec();
const platform::ServiceSpec& serviceSpec();
void serviceSetup(const std::vector<std::string>& args);
bool runningAsService();
bool autostartEnabled();
Status setAutostart(bool on);

}  // namespace tessary::portal
