#pragma once
// Bills and their payments to the accounting software: the bill posting settings, the bill and
// bill payment jobs of the accounting exchange folder, where each bill stands there, and the
// payments the accounting software reports back. Where a bill stands is read from the files
// alone, never stored on the bill.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shared/ap/bill.h"
#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/host.h"
#include "shared/web/router.h"

namespace tessary::ap {

// Around every write of bill jobs and of the posting settings; taken after apMu, never before.
std::mutex& apQBMu();

struct ApQBRef {
  std::string listID, fullName;
  bool empty() const { return listID.empty() && fullName.empty(); }
};

struct ApQBSettings {
  std::map<std::string, ApQBRef> accounts;  // category in lower case
  ApQBRef other;
  std::map<std::string, ApQBRef> payFrom;  // payment method
  std::vector<std::string> payAccounts;
  std::string start;
  bool autoPost = false;
  std::string updated, by;
};

// A path inside the exchange folder ("outbox/bill-b1.json").
std::string apQBPath(const std::string& dataDir, std::string_view rel);
ApQBSettings decodeQBSettings(const json::Value& v);
std::string encodeQBSettings(const ApQBSettings& s);
// The settings; empty when missing or undecodable.
ApQBSettings apQBLoadSettings(const std::string& dataDir);
// Modification time in ns "." size; "none" for a missing file.
std::string apQBRevOf(const std::string& dataDir);
// The sync program has checked in at least once.
bool apQBOn(const std::string& dataDir);
// The accounting software's display name for messages.
std::string apQBAcct(const std::string& dataDir);

struct ApQBInfo {
  std::string state, error, by, at;
  bool vendorCreated = false, alreadyInQB = false, differs = false;
  std::optional<json::Value> qbAmount;  // dollars as the result has them
  std::string qbPaid;
  json::Value qbOpen;
  std::string pay, payError;
  bool payAlready = false;
  void write(json::Writer& w) const;
};
// Where each bill stands, by id: kept while the exchange folder, its results and its outbox are
// unchanged (read afresh where they can't be watched).
std::shared_ptr<const std::map<std::string, ApQBInfo>> apQBInfos(const std::string& dataDir);

struct ApQBVendor {
  std::string name, contact, phone, email, account;
};
ApQBVendor apQBVendorOf(const std::string& dataDir, const ApBill& b);
Result<ApQBRef> apQBAccountFor(const std::string& dataDir, std::string_view category, const ApQBSettings& s);

// The caller holds apQBMu.
Status apQBQueueBill(const std::string& dataDir, const ApBill& b, const std::string& by);
// The caller holds apQBMu: a note for the user, empty when nothing needs saying.
std::string apQBQueuePayLocked(const std::string& dataDir, const ApBill& b);
// The hooks of the bill changes (each takes apQBMu): notes for the bill's history.
std::string apQBPaid(const std::string& dataDir, const ApBill& b);
std::string apQBUnpaid(const std::string& dataDir, const ApBill& b);
std::string apQBVoided(const std::string& dataDir, const ApBill& b);
void apQBAutoPost(const std::string& dataDir, const ApBill& b, const std::string& by);
// Drops the bill's entry from billposts.json (a bill taken back).
void apQBForget(const std::string& dataDir, const std::string& id);
// Payments reported by the accounting software applied to the bills; the caller holds apMu. The
// number of bills it set out to change (0: the bills already say what the report says).
int apQBApplyPaid(const std::string& dataDir, const std::vector<ApBill>& bills);

// Registers /api/ap/qb and its five actions behind the permission key "ap".
void apQBRoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::ap
