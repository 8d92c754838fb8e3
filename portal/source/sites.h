#pragma once
// The key-system records an account covers, expansions included, and where they are: the
// locations a customer chooses among and the label shown for each record.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shared/portalfolder/portalfolder.h"

namespace tessary::portal {

// What the portal reads of a key-system record.
struct SysInfo {
  std::string id;
  std::string customer;
  std::string site;
  std::string terms;
  std::string expands;  // the id it expands; "" for none
  bool hasExpands = false;
  std::string addr1;
  std::string zip;
};

// Record id → the ids of the records that expand it.
using ExpansionMap = std::map<std::string, std::vector<std::string>>;
// The map at most a minute old; the same one (the same pointer) while it holds, so that what is
// made from it can be kept with it. Past the minute the records are read again unless their
// folder is watched and unchanged since the last reading.
std::shared_ptr<const ExpansionMap> expansionsMap(const std::string& dir);
// Forgets the map (tests).
void resetExpansionsForTest();

std::vector<std::string> accountSysIDs(const std::string& dir, const portalfolder::Account& a);
// The same as a set, for the "is this record the account's" test.
std::set<std::string> accountSysSet(const std::string& dir, const portalfolder::Account& a);
std::vector<SysInfo> accountSites(const std::string& dir, const portalfolder::Account& a);
std::vector<SysInfo> accountLocations(const std::string& dir, const portalfolder::Account& a);
// The site text when not blank, else the customer.
std::string siteLabel(const SysInfo& s);
std::map<std::string, std::string> siteLabels(const std::string& dir, const portalfolder::Account& a);

std::string addrNorm(std::string_view address);
std::string zip5(std::string_view code);
bool sameLocation(const SysInfo& x, const SysInfo& y);

}  // namespace tessary::portal
