#pragma once
// The portal folder zuriredu/portal of the data folder: the one channel between the office
// programs (dispatch, key shop) and the customer portal. Paths, the moment form, and the files
// with their empty or default forms. Every file goes through the store's routed file system.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/clock.h"
#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/store/coll.h"

namespace tessary::portalfolder {

// Blob collections of the folder (message pictures and documents are the store's own).
inline const store::Coll PortalUploads{"portal-uploads", "zuriredu/portal/uploads"};
inline const store::Coll PortalKeySigs{"portal-keys", "zuriredu/portal/keys"};

// Account, device, key-system record and signature ids.
bool okID(std::string_view id);
// Picture, customer message and request ids chosen by a phone.
bool okPhotoID(std::string_view id);
// Invite keys: 32 of letters, digits, "_" and "-".
bool okKey(std::string_view key);

// ---- paths ----
std::string dir(const std::string& dataDir);
std::string accountsPath(const std::string& dataDir);
std::string devicesDir(const std::string& dataDir);
std::string devicePath(const std::string& dataDir, std::string_view device);
std::string offPath(const std::string& dataDir, std::string_view device);
std::string msgsDir(const std::string& dataDir, std::string_view account);
std::string publicPath(const std::string& dataDir);
std::string agreementPath(const std::string& dataDir);
std::string inboxPath(const std::string& dataDir);
std::string notifyPath(const std::string& dataDir);

// ---- moments ----
// The folder's moment form: UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ", always 24 characters.
std::string stamp(TimePoint t);
std::string stampNow();
// A stamp read back; nothing when the text is not in that form.
std::optional<TimePoint> parseStamp(std::string_view text);
// Local date and time as twelve digits (yymmddhhmmss), the time part of ids.
std::string localID12(TimePoint t);

// ---- JSON files ----
// Indented with one blank per level, no prefix.
std::string encodeFile(const json::Value& v);
// Makes the parent folder, then the store's atomic write under the writer's tag.
Status writeFile(const std::string& path, std::string_view bytes, const std::string& tag);

// ---- accounts.json ----
struct Account {
  std::string id;
  std::string name;
  std::vector<std::string> systemIds;
  std::string key;
  std::string pin;
  bool off = false;
};
// Accounts in file order; a missing or undecodable file gives none.
std::vector<Account> loadAccounts(const std::string& dataDir);
// Read-modify-write of the "accounts" list under the file's store lock, atomic with a unique
// temporary name; members the change doesn't touch (of the file and of each account) are kept.
// A file that is there but doesn't decode is left as it is, with a sentence for people.
Status updateAccounts(const std::string& dataDir, const std::string& tag,
                      const std::function<Status(json::Value& accounts)>& change);
// The first account with that id that is not off.
std::optional<Account> accountByID(const std::string& dataDir, std::string_view id);

// ---- devices ----
struct Device {
  std::string id;
  std::string account;
  std::string hash;
  std::string name;
  std::string phone;
  std::string label;
  std::string created;
  std::string last;
};
json::Value deviceJSON(const Device& d);
// The device file of that id; an error when it is missing, unreadable or not an object.
Result<Device> readDevice(const std::string& dataDir, std::string_view id);
// A device file's bytes decoded; none when they aren't an object.
std::optional<Device> decodeDevice(std::string_view bytes);
Status writeDevice(const std::string& dataDir, const Device& d, const std::string& tag);
// The turn-off marker exists.
bool deviceOff(const std::string& dataDir, std::string_view id);
// Writes the marker with a line for people (a plain write: only its presence counts).
Status turnOff(const std::string& dataDir, std::string_view id, std::string_view note);
// Devices whose ".json" file has no ".off" twin; a missing folder counts 0.
int countActiveDevices(const std::string& dataDir);

// The office's listing: every devices/*.json read as an open object, "hash" dropped, "off": true
// added when the marker of the id in the file's content exists; grouped by "account" (devices
// without one under ""), in file-name order.
std::map<std::string, std::vector<json::Value>> listDevices(const std::string& dataDir);

// ---- message threads ----
struct Message {
  std::string id;
  std::string at;
  std::string from;  // "customer" or "office"
  std::string by;
  std::string text;
  std::vector<std::string> photos;
};
// The account's thread: every file (not folder) ending ".json" that parses with a non-empty id,
// sorted by at (equal stamps in no fixed order). A missing folder gives none.
std::vector<Message> readThread(const std::string& dataDir, std::string_view account);
json::Value messageJSON(const Message& m);
// A read marker ("customer.read" or "office.read") trimmed; "" when missing.
std::string readMarker(const std::string& dataDir, std::string_view account, std::string_view name);

// ---- public.json ----
struct PublicInfo {
  std::string at;
  std::string url;
  std::string version;
};
// Missing or undecodable: the empty form.
PublicInfo readPublic(const std::string& dataDir);
// Keys in the order at, url, version.
Status writePublic(const std::string& dataDir, const PublicInfo& p, const std::string& tag);

// ---- keyagreement.txt ----
// The office's agreement text, trimmed; the standard text when the file is missing or blank.
std::string keyAgreement(const std::string& dataDir);

// ---- inbox.json and notify.json ----
struct InboxItem {
  std::string status;
  std::string assignee;
  std::string at;
  std::string by;
};
struct InboxReply {
  std::string id;
  std::string title;
  std::string text;
};
struct InboxSettings {
  bool notify = true;
  std::map<std::string, bool> events;
  double remindHrs = 4;
};
struct Inbox {
  std::map<std::string, InboxItem> items;
  std::optional<std::vector<InboxReply>> replies;  // none: the reader's built-in replies
  std::optional<InboxSettings> settings;           // none: the defaults
  InboxSettings effectiveSettings() const { return settings.value_or(InboxSettings{}); }
};
// Missing or undecodable: empty items, no replies, no settings. A negative remindHrs reads as 0.
Inbox readInbox(const std::string& dataDir);
json::Value inboxJSON(const Inbox& in);
// Read-modify-write under the store's lock of the file, so that the dispatch and key shop
// programs never write over each other's change; the write is atomic with a unique temporary name.
Status updateInbox(const std::string& dataDir, const std::string& tag,
                   const std::function<Status(Inbox&)>& change);

struct NotifyFile {
  std::map<std::string, std::string> orders;
  std::string seeded;
};
NotifyFile readNotify(const std::string& dataDir);
Status updateNotify(const std::string& dataDir, const std::string& tag,
                    const std::function<Status(NotifyFile&)>& change);

}  // namespace tessary::portalfolder
