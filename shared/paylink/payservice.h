#pragma once
// The client of the hosted pay service that fronts the shop's own Stripe account: the card
// payment settings (zuriredu/stripe/settings.json), the shop's service credentials, the one call
// primitive, the service's four operations, the pay link files (zuriredu/stripe/links/<order>.json)
// with their reuse and replacement, the check of unpaid links and the paid record of a card
// payment, and the dispatch program's polling loop.
//
// The service key and server id are secrets: they go only into the request bodies, never into a
// log line or an answer.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::paylink {

// The card payment settings. A missing or undecodable file reads as all empty: pay links off.
struct StSettings {
  bool on = false;
  std::string account;  // the connected Stripe account as the service reports it
  bool ready = false;   // the account can take card payments
  std::string status;
  std::vector<std::string> due;  // what Stripe still needs from the shop
  std::string checked;           // when the status was last fetched (RFC 3339, UTC)
  std::int64_t feeBps = 0;       // the service's fee in hundredths of a percent
  std::int64_t feeCap = 0;       // the most that fee can be, in cents
  std::string by;                // who last turned pay links on or off
  std::string at;                // when that was saved
};

// Guards the settings document and the pay link files against concurrent read-modify-write.
std::mutex& stMu();

std::string stSettingsPath(const std::string& dataDir);
std::string stLinkPath(const std::string& dataDir, std::string_view orderId);

StSettings stLoad(const std::string& dataDir);
// The settings for a change: ErrUnreadable (with the sentence) when the file is there but can't be
// read, so nothing is saved over it.
Result<StSettings> stLoadForChange(const std::string& dataDir);
// Writes them atomically, one blank of indent, empty members left out.
Status stSave(const std::string& dataDir, const StSettings& s);
// The settings object of the routes (every member, empty ones too; due null when empty).
json::Value stSettingsJSON(const StSettings& s);

// The built-in base address of the service, TESSARY_PAY_URL when set.
std::string stDefaultBase();

// One service call: POST of input (with the credentials added) to the base address + path, the
// 200 answer decoded into output. Errors are sentences for the user.
Status stCall(std::string_view path, json::Value input, json::Value& output);

// The settings after asking the service for the account's status; on failure the stored settings
// as they are, with the error.
struct Refreshed {
  StSettings settings;
  Status status;
};
Refreshed stRefresh(const std::string& dataDir);
// The address of Stripe's onboarding page for the shop.
Result<std::string> stOnboard(std::string_view email);
// The pay link for the order's invoice, reused, made or replaced under stMu; "" without an error
// when nothing is owed.
Result<std::string> stPayLink(const std::string& dataDir, std::string_view orderId);

// The service's word on one checked link.
struct StResult {
  std::string link;
  bool paid = false;
  std::int64_t amount = 0;  // cents
  std::int64_t fee = 0;
  std::string payment, card, receipt, at;
};
StResult stResultFrom(const json::Value& v);

// The invoices newly marked paid, and the error that stopped the check (the count so far stays).
struct Checked {
  int paid = 0;
  Status status;
};
Checked stCheck(const std::string& dataDir);
// Writes the paid record of a card payment; a paid record already there counts as done.
Status stMarkPaid(const std::string& dataDir, std::string_view orderId, const StResult& r);

struct LinkCount {
  int made = 0;
  int paid = 0;
};
LinkCount stLinkCount(const std::string& dataDir);

// The polling loop: pause(60 s), then for ever: when pay links are on, check them; pause(180 s).
// pause gives false to end the loop (tests); the program's own pause sleeps and never ends it.
using Pause = std::function<bool(std::chrono::seconds)>;
void stPollLoop(const std::string& dataDir, const Pause& pause);
// Starts the loop on its own thread, once per process.
void stStartPolling(const std::string& dataDir);

// Where the client's log lines go (standard error unless a test takes them).
void stSetLogForTests(std::function<void(const std::string&)> sink);

}  // namespace tessary::paylink
