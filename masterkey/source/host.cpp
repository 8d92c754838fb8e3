/*
 * Builds the one table of callbacks through which the shared features reach the key shop. It is
 * made on the first call and kept, but the data folder, person and sender are asked for through
 * functions, so a later change counts without a new table.
 */
#include "masterkey/source/host.h"

#include "masterkey/source/actor.h"
#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/datadir.h"
#include "masterkey/source/bwsession.h"
#include "masterkey/source/docemail.h"
#include "masterkey/source/startup.h"
#include "shared/docno/docno.h"
#include "shared/store/mount.h"
#include "shared/web/recorder.h"

namespace tessary::masterkey {

const web::Host& host() {
  static const web::Host h{
      .program = web::Program::KeyShop,
      .dataDir = [](const web::Request&) { return dataDir(); },
      .unreachable =
          [](const std::string& dir) {
            // An empty string means the folder can be reached; any other text is the reason it
            // can't.
            return dirReachable(dir) ? std::string() : store::unreachableText(dir, "data folder not reachable");
          },
      .person = actingName,
      .actor = actingLabel,
      .form = kJsonForm,
      .signIn = {},
      .permit = {},
      .fromEmail = [](const web::Request& r) { return reqFromEmail(&r); },
      .claimNo = [](const std::string& dir, std::string_view kind,
                    const std::function<bool(const std::string&)>& taken) {
        return docno::claimDocNo(dir, kind, taken);
      },
      // Changes hold the store lock; reads need none.
      .hold =
          [](bool change) -> std::shared_ptr<void> {
            if (!change) return nullptr;
            // The lock lives as long as the last copy of this pointer. A caller that already holds
            // storeMu must not ask for it again, as std::mutex can't be locked twice by one
            // thread.
            return std::make_shared<std::unique_lock<std::mutex>>(storeMu());
          },
      // The desk gate decides an in-process request as it would the same GET from the browser.
      .ownPermits =
          [](web::Request& r) {
            // Takes whatever refusal the gate writes; only its yes or no is used.
            web::Recorder dropped;
            return bwGate(dropped, r);
          },
      .ownRoutes = appMux,
  };
  return h;
}

}  // namespace tessary::masterkey
