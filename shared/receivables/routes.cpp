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
  // The data folder of the request, or "" after answering 503: the phones' own advice, the desk
  // programs' sentence of these routes.
  std::string dir(web::ResponseWriter& w, web::Request& r) const {
    std::string d = m.dir(r);
    if (std::string why = m.unreachableText(d); !why.empty()) {
      web::jsonError(w, 503, m.program == web::Program::Field ? why : "The data folder can't be reached right now.", m.form);
      return "";
    }
    return d;
  }

  void list(web::ResponseWriter& w, web::Request& r) const {
    std::string d = dir(w, r);
    if (d.empty()) return;
    std::string sys = r.query("sys");
    std::string name = text::simpleLower(text::trimSpace(r.query("name")));
    ArList got = arBuild(d, !keyShop());
    json::Writer out;
    out.beginObject().member("asOf", got.asOf).key("rows").beginArray();
    for (const ArRow& row : got.rows) {
      if (!sys.empty() ? row.systemId != sys : !name.empty() && row.custKey != "name:" + name) continue;
      out.beginObject();
      writeArRow(out, row, !keyShop());
      out.endObject();
    }
    out.endArray().key("buckets").beginArray();
    for (const ArBucket& b : arBuckets()) out.beginObject().member("key", b.key).member("label", b.label).endObject();
    out.endArray();
    if (sys.empty() && name.empty() && !keyShop()) {
      out.key("received").beginArray();
      for (const ArRecv& p : arReceived(d)) {
        out.beginObject();
        writeArRecv(out, p);
        out.endObject();
      }
      out.endArray();
    }
    out.endObject();
    web::JsonForm f = m.form;
    f.noStore = true;
    web::writeJsonText(w, 200, out.str(), f);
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
    if (!saved) return web::jsonError(w, 409, saved.error().message(), m.form);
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
