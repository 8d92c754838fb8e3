/*
 * Answers the four paid-invoice routes for whichever program mounts them. Each request goes to a
 * handler of one shared, constant Ctx, which finds the request's data folder, calls the paid
 * functions or the picture store on it, and writes the result. Nothing is kept between requests,
 * so programs working on the same folder see each other's changes. Who is asking comes from the
 * host, not from the body. A refusal by savePaid or undoPaid reaches the person as 409 with its
 * own sentence.
 */
#include "shared/paid/routes.h"

#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"

namespace tessary::paid {
namespace {

// Base64 spends four characters on three bytes, so 12 MiB of body hold a picture of a little under
// 9 MiB.
constexpr std::size_t kSaveBodyMax = 12 << 20;  // the check picture travels as base64 inside
constexpr std::size_t kUndoBodyMax = 64 << 10;

struct Ctx {
  web::Host m;

  // Whatever isn't the field program counts as the office here, the key shop included; naming() is
  // narrower and picks Office for dispatch alone.
  bool office() const { return m.program != web::Program::Field; }
  AcctNaming naming() const { return m.program == web::Program::Dispatch ? AcctNaming::Office : AcctNaming::Provider; }

  void out(web::ResponseWriter& w, int status, const json::Value& v, bool noStore = false) const {
    web::JsonForm f = m.form;
    // noStore can only add to the host's own setting; false doesn't switch it off.
    f.noStore = f.noStore || noStore;
    web::writeJson(w, status, v, f);
  }
  void error(web::ResponseWriter& w, int status, std::string_view text) const { web::jsonError(w, status, text, m.form); }
  // A refusal is the person's to read (409); a busy record is 409 with the busy sentence; anything
  // else is this computer's failure.
  void failure(web::ResponseWriter& w, const Error& e) const {
    if (e.is(ErrConflict)) return error(w, 409, e.message());
    web::answerLockFailure(w, e, m.form);
  }
  // The data folder of the request, or "" after answering 503.
  std::string dir(web::ResponseWriter& w, web::Request& r) const {
    std::string d = m.dir(r);
    if (d.empty() || !store::IsFolder(d)) {
      error(w, 503, "The data folder can't be reached right now.");
      // "" means the answer is already written, so the caller must return without writing another.
      return "";
    }
    return d;
  }

  void all(web::ResponseWriter& w, web::Request& r) const {
    std::string d = dir(w, r);
    if (d.empty()) return;
    json::Value doc = json::Value::newObject();
    doc.set("paid", allPaid(d));
    doc.set("rev", store::Stamp(d, store::Paid));
    out(w, 200, doc, true);
  }

  void paid(web::ResponseWriter& w, web::Request& r) const {
    if (r.method != "GET" && r.method != "POST") return web::error(w, "method not allowed", 405);
    std::string d = dir(w, r);
    if (d.empty()) return;
    if (r.method == "GET") {
      std::string id = r.query("id");
      json::Value doc = json::Value::newObject();
      auto rec = readPaid(d, id);
      // An invoice that isn't marked paid is no error: the answer is 200 with "paid" null.
      doc.set("paid", rec ? std::move(*rec) : json::Value());
      doc.set("lock", paidIDOK(id) ? paidInQB(d, id, naming()) : std::string());
      return out(w, 200, doc, true);
    }
    auto body = web::readBody(r, kSaveBodyMax);
    std::optional<PaidIn> in;
    if (body)
      if (auto v = json::parse(*body)) in = paidInFrom(*v);
    // A body that can't be read, isn't JSON or has a member of the wrong type leaves in empty, and
    // all three get this answer.
    if (!in) return error(w, 400, "bad request");
    auto saved = savePaid(d, m.actor(r), std::string(m.id()), *in);
    if (!saved) return failure(w, saved.error());
    json::Value doc = json::Value::newObject();
    doc.set("paid", std::move(*saved));
    out(w, 200, doc);
  }

  void undo(web::ResponseWriter& w, web::Request& r) const {
    // Asked before the method, so a phone hears this sentence whatever it sends.
    if (!office()) return error(w, 403, "Only the office can take a payment off - call dispatch.");
    if (r.method != "POST") return error(w, 400, "bad request");
    std::string d = dir(w, r);
    if (d.empty()) return;
    auto body = web::readBody(r, kUndoBodyMax);
    std::optional<json::Value> v;
    if (body)
      if (auto parsed = json::parse(*body); parsed && parsed->isObject()) v = std::move(*parsed);
    // Null counts as empty text, any other type but a string as a bad request. It reads through v,
    // so it may be called only once v is set.
    auto text = [&](const char* key) -> std::optional<std::string> {
      const json::Value& x = (*v)[key];
      if (x.isNull()) return std::string();
      if (!x.isString()) return std::nullopt;
      return x.str();
    };
    std::optional<std::string> id, reason, by;
    // Without a usable body all three stay unset and the next line answers 400. by is only checked
    // for its type; the name recorded is the host's.
    if (v) id = text("id"), reason = text("reason"), by = text("by");
    if (!id || !reason || !by || !paidIDOK(*id)) return error(w, 400, "bad request");
    if (auto done = undoPaid(d, *id, m.actor(r), *reason, naming()); !done) return failure(w, done.error());
    json::Value doc = json::Value::newObject();
    doc.set("ok", true);
    out(w, 200, doc);
  }

  void photo(web::ResponseWriter& w, web::Request& r) const {
    std::string id = r.query("id");
    // Must stay ahead of the uses below, where id becomes part of a blob name and of a header.
    if (!paidIDOK(id)) return web::error(w, "bad id", 400);
    std::string d = dir(w, r);
    if (d.empty()) return;
    auto bytes = store::GetBlob(d, store::CheckPhotos, id + "-check.jpg");
    if (!bytes) return web::notFound(w, r);
    w.header().set("Content-Type", "image/jpeg");
    w.header().set("Cache-Control", "no-store");
    if (r.query("download") == "1")
      w.header().set("Content-Disposition", "attachment; filename=\"check-" + id + ".jpg\"");
    w.writeHeader(200);
    (void)w.write(*bytes);
  }
};

}  // namespace

void invPaidRoutes(web::Router& router, const web::Host& host) {
  // Ctx takes a copy of host, so the caller may pass a temporary.
  auto ctx = std::make_shared<const Ctx>(Ctx{host});
  host.add(router, "/api/invoice/paidall", "paid", ctx, &Ctx::all);
  host.add(router, "/api/invoice/paid", "paid", ctx, &Ctx::paid);
  host.add(router, "/api/invoice/paid/undo", "paid", ctx, &Ctx::undo);
  host.add(router, "/api/invoice/checkphoto", "paid", ctx, &Ctx::photo);
}

}  // namespace tessary::paid
