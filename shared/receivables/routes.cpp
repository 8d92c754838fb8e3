#include "shared/receivables/routes.h"

#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/receivables/ar.h"
#include "shared/receivables/promise.h"
#include "shared/receivables/statement.h"

namespace tessary::receivables {
namespace {

constexpr std::size_t kPromiseBodyMax = 64 << 10;

struct Ctx {
  web::Host m;

  bool keyShop() const { return m.program == web::Program::KeyShop; }
  // "" when the data folder can be reached, else the 503 sentence: the phones' own advice, the
  // desk programs' sentence of these routes.
  std::string unreachable(const std::string& d) const {
    std::string why = m.unreachableText(d);
    if (why.empty() || m.program == web::Program::Field) return why;
    return "The data folder can't be reached right now.";
  }
  // The data folder of the request, or "" after answering 503.
  std::string dir(web::ResponseWriter& w, web::Request& r) const {
    std::string d = m.dir(r);
    if (std::string why = unreachable(d); !why.empty()) {
      web::jsonError(w, 503, why, m.form);
      return "";
    }
    return d;
  }

  void list(web::ResponseWriter& w, web::Request& r) const {
    std::string d = dir(w, r);
    if (d.empty()) return;
    std::string sys = r.query("sys");
    std::string name = text::simpleLower(text::trimSpace(r.query("name")));
    auto answer = arAnswer(d, keyShop(), sys, name, m.form.newline);
    w.header().set("Content-Type", m.form.charset ? "application/json; charset=utf-8" : "application/json");
    w.header().set("Cache-Control", "no-store");
    // Its length up front: sent whole after the header, not in chunks.
    w.header().set("Content-Length", std::to_string(answer->size()));
    w.writeHeader(200);
    (void)answer->writeTo(w);
  }

  // A refusal or another writer's change is the user's to resolve (409); a disk or database that
  // failed is the computer's (5xx), so nobody takes it for something they did.
  void promiseFailed(web::ResponseWriter& w, const std::string& d, const Error& e) const {
    if (e.is(ErrConflict) || e.is(ErrBusy)) return web::jsonError(w, 409, e.message(), m.form);
    if (std::string why = unreachable(d); !why.empty()) return web::jsonError(w, 503, why, m.form);
    // The failure's own text without the folder it names on this computer.
    const Error* cause = &e;
    while (cause->cause() != nullptr) cause = cause->cause();
    web::jsonError(w, 500, "The promise couldn't be saved: " + cause->message(), m.form);
  }

  void promise(web::ResponseWriter& w, web::Request& r) const {
    std::string d = dir(w, r);
    if (d.empty()) return;
    if (r.method != "GET" && r.method != "POST") return web::jsonError(w, 400, "bad request", m.form);
    json::Value doc = json::Value::newObject();
    if (r.method == "GET") {
      auto rec = readPromise(d, r.query("id"));
      doc.set("promise", rec ? std::move(*rec) : json::Value());
      web::JsonForm f = m.form;
      f.noStore = true;
      return web::writeJson(w, 200, doc, f);
    }
    auto body = web::readBody(r, kPromiseBodyMax);
    std::optional<json::Value> v;
    if (body)
      if (auto parsed = json::parse(*body); parsed && parsed->isObject()) v = std::move(*parsed);
    if (!v) return web::jsonError(w, 400, "bad request", m.form);
    // The body's `by` is not trusted: the session names who acts.
    auto saved = savePromise(d, v->memberText("id"), v->memberText("date"), v->memberText("note"), m.person(r));
    if (!saved) return promiseFailed(w, d, saved.error());
    doc.set("promise", std::move(*saved));
    web::writeJson(w, 200, doc, m.form);
  }
};

}  // namespace

void arRoutes(web::Router& router, const web::Host& host) {
  auto ctx = std::make_shared<const Ctx>(Ctx{host});
  host.add(router, "/api/ar", "ar", [ctx](web::ResponseWriter& w, web::Request& r) { ctx->list(w, r); });
  if (ctx->keyShop()) return;
  host.add(router, "/api/ar/promise", "accounting", [ctx](web::ResponseWriter& w, web::Request& r) { ctx->promise(w, r); });
  host.add(router, "/api/ar/statement.pdf", "statement", arStatementPDFHandler(host));
}

}  // namespace tessary::receivables
