/*
 * Serves the quote list, single quotes, quote types and the quote PDF over one shared, read-only
 * context that holds the host and the drawing function. Each handler first resolves the request's
 * data folder and stops if that has already answered 503, then checks its input before it touches
 * the store. JSON answers go out in the host's form, while bad ids, missing quotes and wrong
 * methods get short plain-text answers. A quote that exists but can't be read gets its own 409
 * from the JSON handlers, so a client doesn't take it for a missing one.
 */
#include "shared/quotedoc/routes.h"

#include <algorithm>
#include <memory>

#include "shared/quotedoc/link.h"
#include "shared/quotedoc/route.h"
#include "shared/quotes/qtypes.h"
#include "shared/quotes/quote.h"
#include "shared/quotes/quotelist.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"
#include "shared/web/static.h"

namespace tessary::quotedoc {
namespace {

using namespace quotes;

// 2 MiB, room for a whole quote record in the body; a type change needs only a few short members
// and gets 64 KiB.
constexpr std::size_t kSaveBodyMax = 2 << 20;
constexpr std::size_t kTypeBodyMax = 64 << 10;

// The headers are set before the status is written, and the body gets a closing newline, so "bad
// id" arrives as "bad id\n".
void plain(web::ResponseWriter& w, int status, std::string_view text) {
  w.header().set("Content-Type", "text/plain; charset=utf-8");
  w.header().set("X-Content-Type-Options", "nosniff");
  w.writeHeader(status);
  std::string body(text);
  body += '\n';
  (void)w.write(body);
}

struct Ctx {
  web::Host m;
  QuotePDFDrawer drawPDF;

  void out(web::ResponseWriter& w, int status, std::string_view doc) const { web::writeJsonText(w, status, doc, m.form); }
  // Binds the host's number claimer to the "q" series. The function is captured by copy, so the
  // returned claimer doesn't depend on this object.
  ClaimNo claim() const {
    return [claimNo = m.claimNo](const std::string& dir, const std::function<bool(const std::string&)>& taken) {
      return claimNo(dir, "q", taken);
    };
  }
  void error(web::ResponseWriter& w, int status, std::string_view text) const {
    json::Writer doc;
    doc.beginObject().member("error", text).endObject();
    out(w, status, doc.str());
  }
  // 409 {"error", "unreadable": true}: the quote is there but can't be read, nor saved over.
  void unreadable(web::ResponseWriter& w, std::string_view sentence) const {
    json::Writer doc;
    doc.beginObject().member("error", sentence).member("unreadable", true).endObject();
    out(w, 409, doc.str());
  }
  // The data folder of the request, or "" after answering 503.
  std::string dir(web::ResponseWriter& w, web::Request& r) const {
    // On an empty result the response has already been written, so a caller must return at once
    // and write nothing more.
    std::string d = m.dir(r);
    if (d.empty() || !store::IsFolder(d)) {
      error(w, 503, "The data folder can't be reached right now.");
      return "";
    }
    return d;
  }
  // Writes one member into an object the caller has open; the caller closes it.
  void typesOut(json::Writer& doc, const std::string& dataDir) const {
    doc.key("quoteTypes").beginArray();
    for (const auto& t : quoteTypes(dataDir)) doc.value(t);
    doc.endArray();
  }

  void list(web::ResponseWriter& w, web::Request& r) const {
    std::string d = dir(w, r);
    if (d.empty()) return;
    web::writeJsonDoc(w, 200, *quoteListAnswer(d, m.form.newline), m.form);
  }

  void quote(web::ResponseWriter& w, web::Request& r) const {
    std::string d = dir(w, r);
    if (d.empty()) return;
    if (r.method == "GET") {
      std::string id = r.query("id");
      if (!quoteID(id)) return plain(w, 400, "bad id");
      auto stored = store::GetRev(d, store::Quotes, id);
      // Must come before the not-found check below, which would otherwise report a damaged record
      // as a quote that doesn't exist.
      if (quoteUnreadable(stored)) return unreadable(w, unreadableQuote(id));
      if (!stored || !json::valid(stored->first)) return plain(w, 404, "404 page not found");
      // The stored text is sent as it is, without being parsed and encoded again.
      return out(w, 200, stored->first);
    }
    if (r.method != "POST") return plain(w, 405, "method not allowed");
    auto body = json::parse(bodyUpTo(r, kSaveBodyMax));
    if (!body || !validQuoteBody(*body)) return error(w, 400, "The quote didn't come through - try again.");
    auto saved = saveQuote(d, *body, m.actor(r), std::string(m.id()), quoteSysTaxExempt(d), claim());
    if (!saved) {
      // Three kinds of failure: an unreadable record answers 409 with its flag, anything but a
      // conflict answers with the status the save gave, and a conflict answers 409 with the stored
      // quote, so the client can see what it collided with.
      const SaveError& e = saved.error();
      if (e.unreadable) return unreadable(w, e.message);
      if (!e.conflict) return error(w, e.status, e.message);
      json::Writer doc;
      doc.beginObject().member("error", e.message).member("quote", e.stored).endObject();
      return out(w, 409, doc.str());
    }
    json::Writer doc;
    // The stamp is read after the save has succeeded.
    doc.beginObject().member("quote", *saved).member("rev", store::Stamp(d, store::Quotes)).endObject();
    out(w, 200, doc.str());
  }

  void pdf(web::ResponseWriter& w, web::Request& r) const {
    std::string d = dir(w, r);
    if (d.empty()) return;
    std::string id = r.query("id");
    if (!quoteID(id)) return plain(w, 400, "bad id");
    auto stored = store::GetRev(d, store::Quotes, id);
    std::optional<json::Value> rec;
    // Drawing needs a JSON object, so a record that doesn't parse or isn't one ends as 404 here,
    // unlike the JSON route's 409.
    if (stored)
      if (auto v = json::parse(stored->first); v && v->isObject()) rec = std::move(*v);
    if (!rec) return plain(w, 404, "404 page not found");
    auto bytes = drawPDF(r, d, *rec);
    if (!bytes) return plain(w, 500, bytes.error().message());
    w.header().set("Content-Type", "application/pdf");
    // Only the exact value "1" downloads; "yes" or no value shows the PDF inline.
    w.header().set("Content-Disposition", std::string(r.query("download") == "1" ? "attachment" : "inline") +
                                              "; filename=\"" + quotePDFName(*rec) + "\"");
    w.header().set("Cache-Control", "no-store");
    // Also answers byte ranges: a request for bytes=0-7 gets 206 and the first eight bytes.
    web::serveContent(w, r, *bytes);
  }

  void type(web::ResponseWriter& w, web::Request& r) const {
    std::string d = dir(w, r);
    if (d.empty()) return;
    if (r.method != "POST") return plain(w, 405, "method not allowed");
    auto body = json::parse(bodyUpTo(r, kTypeBodyMax));
    std::optional<std::string> id, qtype, by;
    bool good = body && body->isObject();
    if (good) {
      // Each read can fail on its own, and one failure refuses the whole request before anything
      // is changed.
      auto a = json::optString(*body, "id");
      auto b = json::optString(*body, "qtype");
      auto c = json::optString(*body, "by");
      good = a && b && c;
      if (good) id = *a, qtype = *b, by = *c;
    }
    if (!good) return error(w, 400, "bad request");
    // The change is credited to the host's actor for this request, not to the `by` sent in the
    // body.
    auto rec = setQuoteType(d, id.value_or(""), qtype.value_or(""), m.actor(r));
    if (!rec && rec.error().is(ErrUnreadable)) return unreadable(w, rec.error().message());
    if (!rec) {
      const Error& e = rec.error();
      // A refused type is the client's to correct (400), a busy store can be tried again (409),
      // and anything else is a 500.
      return error(w, e.is(ErrRefused) ? 400 : e.is(ErrBusy) ? 409 : 500, e.message());
    }
    json::Writer doc;
    doc.beginObject().member("quote", *rec).member("rev", store::Stamp(d, store::Quotes));
    // The types are read after the change, so the answer carries the list as it now stands.
    typesOut(doc, d);
    doc.endObject();
    out(w, 200, doc.str());
  }
};

}  // namespace

void quoteRoutes(web::Router& router, const web::Host& host) {
  // Copied out of the host because the drawer keeps it beyond this call. A host may leave it
  // unset; the sender is then an empty string.
  auto from = host.fromEmail;
  // The four routes share this one context, and the shared pointer keeps it alive for as long as a
  // route holds it.
  auto ctx = std::make_shared<const Ctx>(
      Ctx{host, quotePDFDrawer([from](const web::Request& r) { return from ? from(r) : std::string(); },
                               host.program == web::Program::KeyShop ? QuoteLayout::KeyShop : QuoteLayout::Office)});
  host.add(router, "/api/quotes", "", ctx, &Ctx::list);
  host.add(router, "/api/quote", "", ctx, &Ctx::quote);
  host.add(router, "/api/quote/type", "", ctx, &Ctx::type);
  host.add(router, "/api/quote.pdf", "", ctx, &Ctx::pdf);
}

}  // namespace tessary::quotedoc
