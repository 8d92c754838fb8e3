/*
 * Works out which features a technician has, from his own setting first and the program's default
 * second. The functions ending in Locked read the shared settings and need cfgMu held by the
 * caller; featFor and featsFor take it themselves. The ones given a request find the technician
 * through its session, and e-mailing purchase orders needs a key shop right on top of the switch.
 */
#include "field/source/features.h"

#include <mutex>

#include "field/source/roles.h"
#include "field/source/signin.h"

namespace tessary::field {

// Built once at the first call. The texts are views of literals, so they stay valid as long as the
// program runs. A key added here needs its line in featDefaultLocked too, or it is off by default.
const std::vector<FeatureInfo>& featList() {
  static const std::vector<FeatureInfo> list = {
      {"keyOrders", "Order keys", "Order keys for a customer's key system (bittings are view only)"},
      {"keyOrdersToShop", "Key orders go straight to the key shop",
       "Otherwise they wait on the Zuriredu board as New until dispatch sends them"},
      {"newCustomers", "Add new customers", "Add a customer on site - the key shop sets up the keys"},
      {"newWorkOrders", "Add work orders", "Add a work order for a customer on site"},
      {"acceptPay", "Take payments on their jobs",
       "💵 Invoice paid on the technician's own work order after Complete to invoice - check, "
       "credit card or cash"},
      {"markPaid", "Mark any invoice paid",
       "💵 Invoice paid on any invoice in a customer's Invoices tab - older invoices and other "
       "technicians' jobs"},
      {"claimWOs", "Take unassigned work orders",
       "Unassigned work orders (no technician yet) show on the phone's Home screen under Today's "
       "route, and the technician can take one - it's then assigned to them. Off: they never see "
       "unassigned work orders"},
      {"tradeWOs", "Send work orders to another technician",
       "Offer one of their work orders to another technician; it moves only when that technician "
       "accepts (otherwise it stays on their list)"},
      {"accounting", "Accounting",
       "💼 Accounting button on the phone's Home screen - the same as Zuriredu's Accounting tab: 💰 "
       "Accounts receivable (every customer, 📅 Payment forecast, statements, 💵 Paid) and 📤 "
       "Accounts payable (vendor bills, 💵 Pay, 📅 Bills to pay with payroll). Off until turned on "
       "for a technician"},
      {"sendPO", "Email purchase orders to vendors",
       "✉️ Email to vendor on a purchase order - sent from the office email account (this PC's "
       "Setup page > Email for invoices) and marked Ordered. Off until turned on for a technician "
       "(Tessary Zuriredu > Settings > Operators)"},
  };
  return list;
}

bool featDefaultLocked(const Config& c, std::string_view key) {
  // The settings starting with "no", and keyOrdersNew, are stored the other way round: noKeyOrders
  // false gives keyOrders true. The last three are stored as they read.
  if (key == "keyOrders") return !c.noKeyOrders;
  if (key == "keyOrdersToShop") return !c.keyOrdersNew;
  if (key == "newCustomers") return !c.noNewCustomers;
  if (key == "newWorkOrders") return !c.noNewWorkOrders;
  if (key == "acceptPay") return !c.noAcceptPay;
  if (key == "markPaid") return !c.noMarkPaid;
  if (key == "claimWOs") return c.claimWOs;
  if (key == "tradeWOs") return c.tradeWOs;
  if (key == "accounting") return c.accounting;
  // sendPO ends here as well: it has no program-wide default, so only a technician's own setting
  // turns it on.
  return false;
}

namespace {

// The technician's own settings of the features, or null when there is no such technician.
const std::map<std::string, bool>* techFeatsLocked(std::string_view tech) {
  // The name as the settings spell it, which at() below needs, since it throws for a key that
  // isn't there. The pointer returned leads into cfg() and is good only while cfgMu is held.
  const std::string* name = findTechLocked(cfg(), tech);
  return name != nullptr ? &cfg().techs.at(*name).feat : nullptr;
}

bool featOfLocked(const std::map<std::string, bool>* feat, std::string_view key) {
  // A stored false counts as a setting: with keyOrders on for the program and false for the
  // technician, the answer is false. Only a missing key, or an unknown technician, falls through
  // to the default.
  if (feat != nullptr)
    if (auto it = feat->find(std::string(key)); it != feat->end()) return it->second;
  return featDefaultLocked(cfg(), key);
}

}  // namespace

bool featForLocked(std::string_view tech, std::string_view key) { return featOfLocked(techFeatsLocked(tech), key); }

bool featFor(std::string_view tech, std::string_view key) {
  std::lock_guard held(cfgMu());
  return featForLocked(tech, key);
}

std::map<std::string, bool> featsFor(std::string_view tech) {
  std::map<std::string, bool> out;
  // Held over the whole loop, which keeps feat valid and takes all the switches from the same
  // state of the settings.
  std::lock_guard held(cfgMu());
  // The technician looked for once, not once per feature: every poll asks for them all.
  const auto* feat = techFeatsLocked(tech);
  for (const auto& f : featList()) out[std::string(f.key)] = featOfLocked(feat, f.key);
  return out;
}

bool poMailAllowed(const web::Request& r) {
  std::string tech = sessionTech(r);
  // The empty name is stopped first, because featFor answers with the default for a technician it
  // doesn't find. The right is asked for last, only when the switch is on.
  return !tech.empty() && featFor(tech, "sendPO") && bwCan(r, "pos", "edit");
}

std::map<std::string, bool> featsForReq(const web::Request& r, std::string_view tech) {
  auto feats = featsFor(tech);
  // Can only turn the switch off. featsFor looks at tech, poMailAllowed at the session's
  // technician, and both must have it.
  feats["sendPO"] = feats["sendPO"] && poMailAllowed(r);
  return feats;
}

// These four ask the settings anew at each call, so a changed switch counts from the next request.
bool keyOrdersAllowed(const web::Request& r) { return featFor(sessionTech(r), "keyOrders"); }
bool keyOrdersToShop(const web::Request& r) { return featFor(sessionTech(r), "keyOrdersToShop"); }
bool newCustomersAllowed(const web::Request& r) { return featFor(sessionTech(r), "newCustomers"); }
bool newWorkOrdersAllowed(const web::Request& r) { return featFor(sessionTech(r), "newWorkOrders"); }

}  // namespace tessary::field
