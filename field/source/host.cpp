#include "field/source/host.h"

#include "field/source/auth.h"
#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/mailcfg.h"
#include "field/source/orderaccess.h"
#include "field/source/paygates.h"
#include "field/source/requestguard.h"
#include "field/source/roles.h"
#include "field/source/signin.h"
#include "shared/docno/docno.h"

namespace tessary::field {
namespace {

// The steps behind the permission keys the shared features name; each signs in first.
web::Middleware permitStep(std::string_view key) {
  if (key == "paid") return payWrap;
  if (key == "ar") return arWrap;
  if (key == "accounting") return acctWrap;
  if (key == "statement") return acctOrARWrap;
  // An invoice is its order's: only for an order the technician may reach.
  if (key == "invoice") return [](web::Handler h) { return requireAuth(orderGate(std::move(h))); };
  // The office's survey routes are the setup page's: this computer only, no phone sign-in.
  if (key == "survey") return localOnly;
  if (key == "po.pdf")
    return [](web::Handler h) {
      return requireAuth([h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
        if (!bwCan(r, "pos", "see")) return web::error(w, "not allowed", 403);
        h(w, r);
      });
    };
  return {};
}

}  // namespace

const web::Host& host() {
  static const web::Host h{
      .program = web::Program::Field,
      .dataDir = [](const web::Request&) { return dataDir(); },
      .unreachable = [](const std::string& dir) { return reachable(dir) ? std::string() : std::string(kOfficeUnreachable); },
      .person = sessionTech,
      .actor = sessionTech,
      .label = whoLabel,
      .form = kJsonForm,
      .signIn = requireAuth,
      .permit = permitStep,
      // The phones change no settings (the maps and the address key are the office's).
      .may = [](const web::Request&, std::string_view right) { return right != "settings.edit"; },
      .fromEmail = reqFromEmail,
      .claimNo = [](const std::string& dir, std::string_view kind,
                    const std::function<bool(const std::string&)>& taken) {
        return docno::claimDocNo(dir, kind, taken);
      },
  };
  return h;
}

}  // namespace tessary::field
