/*
 * Sets or clears an invoice's sent mark at a phone's request. The handler checks method, data
 * folder and id in that order, then reads, decides and writes inside one store::Update call under
 * the shared write mutex. Setting a mark that is already there changes nothing, and the answer is
 * built from what the update returned.
 */
#include "field/source/invoicesent.h"

#include <mutex>

#include "field/source/appstate.h"
#include "field/source/datadir.h"
#include "field/source/orderrec.h"
#include "field/source/phonereq.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/core/text.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

using json::Value;

constexpr std::size_t kBodyCap = 4096;
constexpr const char* kGone = "That work order isn't on file.";

}  // namespace

void handleInvoiceSent(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string dir = dataDir();
  if (!reachable(dir)) return refuse(w, 503, "The office's data folder can't be reached right now.");
  // A body that doesn't decode has no id, which the id check refuses.
  auto body = web::readBody(r, kBodyCap);
  auto v = json::parse(body ? *body : std::string());
  std::string id;
  bool sent = false;
  if (v && v->isObject()) {
    id = v->memberText("id");
    const Value& s = (*v)["sent"];
    // A missing or non-boolean "sent", such as the string "true", counts as false and clears the
    // mark.
    sent = s.isBool() && s.asBool();
  }
  if (!text::recordIDOK(id)) return refuse(w, 400, "bad work order");
  // The mark's "by" is the signed-in technician, never a name from the body.
  const std::string who = sessionTech(r);
  Result<store::Written> done;
  {
    std::lock_guard held(writeMu());
    done = store::Update(dir, store::Orders, id, kGone, kWriterTag, [&](Value& order) -> Status {
      Value* inv = order.find("invoice");
      if (inv == nullptr || !inv->isObject()) return fail(Error::msg("This work order has no invoice yet."));
      std::string no = inv->memberText("no");
      if (sent) {
        const Value* had = inv->find("sent");
        if (had != nullptr && had->isObject()) return {};  // written back as it was
        invSetSent(order, who, "manual", {});
        // invSetSent shows a refusal only by leaving no mark, hence the second look. Returning
        // here also skips the note and the new "updated".
        if (inv->find("sent") == nullptr) return {};  // a voided invoice gets no mark
        histNote(order, who, "📨 Invoice " + no + " marked as sent to the customer");
      } else {
        // Clears an e-mail mark too, and the note is added even when there was no mark.
        inv->erase("sent");
        histNote(order, who, "📨 Invoice " + no + " marked as not sent yet");
      }
      order.set("updated", nowISO());
      return {};
    });
  }
  answerOrderWritten(w, done);
}

}  // namespace tessary::field
