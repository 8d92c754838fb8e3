#pragma once
// The settings file "Tessary_Accounting_Sync.json" in the home folder: read afresh by every
// handler, the sync loop and the pass; changed only through updateConfig under one lock.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::acctsync {

// An account or list entry of the ledger: each member left out of the file when empty.
struct QbRef {
  std::string listID;
  std::string fullName;
};

struct Config {
  std::string dataDir;  // the folder holding "zuriredu"; "" = not set
  std::string passHash;
  std::string salt;
  std::string passKdf;  // "pbkdf2" for a password saved by this program
  std::string ownerID;
  std::string fileID;
  std::string provider;                       // a code of the provider table; "" = none picked
  std::map<std::string, std::string> tokens;  // provider code -> protected token text
  std::map<std::string, QbRef> deposit;
  std::map<std::string, std::vector<QbRef>> depositChoices;
  std::string sage50Company;
  std::string qbFile;
};

std::string cfgFile();
// The settings file decoded as it is now, kept while the file is unchanged (an online pass asks
// for its tokens with every request); null when the file is missing or can't be read.
std::shared_ptr<const Config> storedConfig();

// The stored form of a Web Connector password: PBKDF2-HMAC-SHA256, 210000 iterations, 32 bytes,
// over the salt text, as 64 lower-case hex digits (passKdf "pbkdf2").
std::string hashPass(std::string_view password, std::string_view salt);
// The exchange folder of the settings' data folder ("" when none is set).
std::string qbDir(const Config& c);

// A new braced, upper-case GUID ({8-4-4-4-12}).
std::string guid();

// The settings as stored: an unreadable or non-JSON file is kept aside (and logged) first; a
// missing one is taken over once from WendlesBookLink.json beside the program. The caller holds
// the settings lock (configLock).
Config readConfigLocked();
// The whole record, indented by two blanks in the table's key order, 0600, by temporary file and
// rename.
Status saveConfigLocked(const Config& c);
std::string encodeConfig(const Config& c);
std::mutex& configLock();

// The settings as the program uses them: GUIDs made (and saved) when missing, an unknown provider
// read as none, and the managed folder as dataDir when this computer uses the shop's database.
Config loadConfig();
// Read (as stored), change, save; the save's error.
Status updateConfig(const std::function<void(Config&)>& change);
// The ledger's deposit accounts (JSON objects) as the current provider's choices; entries without
// a text listID are dropped. Errors are not reported.
void saveDepositChoices(const std::vector<json::Value>& accounts);

// A connected ledger (ledger.h).
class Acct;
using AcctOpener = std::function<Result<std::unique_ptr<Acct>>(const Config&)>;
// Registers the adapter of an online ledger's code (the ledger side does this at start-up).
void setAcctOpener(const std::string& code, AcctOpener open);
// The adapter for the settings' provider; "no accounting program is picked" for qbd and none;
// an online ledger whose adapter isn't registered is not connected (errOffline).
Result<std::unique_ptr<Acct>> openAcct(const Config& c);

// The direct pass over an online ledger (forced: a pass asked for now), set by the pass's side at
// start-up; without one, Sync now is offered only for QuickBooks Desktop.
using PassHook = std::function<void(const Config&, bool forced)>;
void setPassHook(PassHook hook);
PassHook passHook();

}  // namespace tessary::acctsync
