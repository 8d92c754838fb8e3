#pragma once
// The office side of the customer portal, as the dispatch and key shop programs mount it: customer
// accounts and phones, message threads, the key holder agreement and key issue log, the request
// inbox with its ready replies and settings, the automatic status updates, and the documents
// shared with a customer. Everything lives in the portal folder; the key shop mounts a smaller set
// (it sets nobody up and never sees an account's key or PIN).

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shared/json/json.h"
#include "shared/web/host.h"
#include "shared/web/router.h"

namespace tessary::portaloffice {

// The locks of one program: portalMu around account changes and document saves and deletes,
// inboxMu around inbox changes, notifyMu around one whole notice pass (taken before inboxMu).
struct Locks {
  std::mutex portalMu;
  std::mutex inboxMu;
  std::mutex notifyMu;
};
Locks& locks();

std::string portalKey();
std::string portalPIN();
struct Sites {
  std::string name;
  std::vector<std::string> ids;
};
// The customer of a key-system record and the ids of all that customer's records (any letter case).
Sites portalSites(const std::string& dataDir, const std::string& systemId);
// The trimmed by of the newest customer message that names someone.
std::string portalLastName(const std::vector<json::Value>& msgs);

// Who acts, from the request's session alone: a name a page sends is never taken.
using ByFn = std::function<std::string(const web::Request&)>;

// /api/portal and its account, phone, thread, agreement, key log, picture and document routes.
void portalRoutes(web::Router& router, const web::Host& host, ByFn by);
// /api/portal/inbox and its set, replies and settings routes.
void portalInboxRoutes(web::Router& router, const web::Host& host, ByFn by);
// The document routes (mounted by portalRoutes).
void portalDocRoutes(web::Router& router, const web::Host& host, ByFn by);

// The state a work order has reached for its customer, and the update's text; "" for none.
struct NotifyState {
  std::string state;
  std::string text;
};
NotifyState portalNotifyState(const json::Value& order);
// One notice pass; the number of updates written.
int portalNotifyRun(const std::string& dataDir, const std::string& tag, bool seedOnly);
// A pass 20 seconds after start, then one a minute, on a thread of its own.
void portalNotifyLoop(const std::function<std::string()>& dataDir, const std::string& tag);

}  // namespace tessary::portaloffice
