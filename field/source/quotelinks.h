#pragma once
// Customer quote links: the settings (field.json's quoteLinks), the quote page's own loopback
// server on the main port plus 5, Tailscale Funnel that puts it on the internet (or the shop's own
// tunnel address), the base address answer links are made from, and the setup page's API.

#include <chrono>
#include <string>
#include <vector>

#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The settings as stored: keys left out when false or empty.
struct quoteLinkCfg {
  bool on = false;
  std::string url;  // the shop's own https base; "" means Tailscale Funnel
  bool noNotify = false;
};
// A copy taken under cfgMu.
quoteLinkCfg quoteLinkConf();

// The quote page's port: the main port plus 5.
int quotePagePort();

// Starts the quote page server and the Funnel task (at once, then every 180 s); returns at once.
void startQuotePublic();

// The base of answer links; "" when links are off or the Funnel address isn't there.
std::string quoteLinkBase();
// The setup page's status object of the links.
json::Value quoteLinkStatus();
// Sets the last online answer ("Q-26-1042 accepted Mar 5 2:07 PM"). Taken after the quotes lock.
void quoteLinkSetLast(std::string last);

// POST /admin/api/quotelinks (wrap it in localOnly).
void handleAdminQuoteLinks(web::ResponseWriter& w, web::Request& r);

// The Tailscale program's output (standard output and error, trimmed), its standard output alone,
// and the run's failure ("" when it ran and ended well).
struct TsOut {
  std::string both, out, err;
};
TsOut tsRun(std::chrono::seconds limit, const std::vector<std::string>& args);

// Refreshes the Funnel address of the quote page and the reason there is none.
void funnelCheck();
struct FunnelOnAnswer {
  std::string msg, enableLink;
};
FunnelOnAnswer funnelOn();
// Turns off the Funnel entry that forwards to the quote page, nothing else.
void funnelOff();
// One round of the Funnel task.
void funnelTaskOnce();

// The quote page server as built for the program: the six headers, GET, HEAD and POST only, and
// its routes (tests serve it on a port of their own).
web::Handler quotePublicHandler();

}  // namespace tessary::field
