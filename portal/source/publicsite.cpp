/*
 * Answers the public port through one handler: the security headers first, then the health check,
 * the app shell, the brand files, the API gate and last the embedded static files. The order
 * matters, since the first branch that matches ends the request. The gate checks the X-WCP header,
 * the data folder and the session before it searches the route table, with registration split off
 * ahead of the session. Around it all, catchFailures logs exceptions other than web::AbortHandler
 * and answers 500 if nothing was sent yet.
 */
#include "portal/source/publicsite.h"

#include <exception>
#include <optional>

#include "embedded/portal_web.h"
#include "portal/source/brand.h"
#include "portal/source/appstate.h"
#include "portal/source/docemail.h"
#include "portal/source/invoices.h"
#include "portal/source/keyevents.h"
#include "portal/source/keys.h"
#include "portal/source/me.h"
#include "portal/source/messages.h"
#include "portal/source/quotes.h"
#include "portal/source/requests.h"
#include "portal/source/schedule.h"
#include "portal/source/sites.h"
#include "portal/source/surveys.h"
#include "shared/core/text.h"
#include "shared/json/json.h"
#include "shared/store/watch.h"
#include "shared/web/static.h"

namespace tessary::portal {
namespace {

const char* kCSP =
    "default-src 'self'; img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; frame-ancestors "
    "'none'; "
    "frame-src 'self' blob:";
const char* kUnreachable = "The office can't be reached right now. Try again in a little while, or call us.";
const char* kNotSetUp = "This phone isn't set up yet - open the link you were sent.";

void secure(web::ResponseWriter& w) {
  auto& h = w.header();
  h.set("X-Content-Type-Options", "nosniff");
  h.set("X-Frame-Options", "DENY");
  h.set("Referrer-Policy", "no-referrer");
  h.set("Content-Security-Policy", kCSP);
}

// When the text isn't found the string stays as it is, so a shell page without the placeholder is
// still served.
void replaceFirst(std::string& s, std::string_view from, std::string_view to) {
  auto at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
}

// Starts from a fresh copy of the embedded page on each request. With the folder unreachable or
// the name empty, the page goes out with its "Customer" placeholders.
void appShell(web::ResponseWriter& w) {
  std::string page(webFile("/index.html"));
  std::string dir = dataDir();
  if (reachable(dir)) {
    ShopInfo shop = shopInfo(dir);
    if (!shop.name.empty()) {
      // Shortened first and escaped after, so the cut can't fall inside an entity such as &amp;.
      replaceFirst(page, "content=\"Customer\"", "content=\"" + text::escapeHtml(shortName(shop.name)) + "\"");
      replaceFirst(page, "<title>Customer</title>", "<title>" + text::escapeHtml(shop.name) + "</title>");
    }
  }
  w.header().set("Content-Type", "text/html; charset=utf-8");
  w.header().set("Cache-Control", "no-store");
  (void)w.write(page);
}

void apiGate(web::ResponseWriter& w, web::Request& r, const std::string& path) {
  // A page of another site can't add its own header to a request without the browser asking this
  // server first. Methods other than GET need the header, HEAD and OPTIONS included.
  if (r.method != "GET" && r.headers.get("X-WCP") != "1") {
    web::error(w, "bad request", 400);
    return;
  }
  std::string dir = dataDir();
  if (!reachable(dir)) {
    jsonError(w, 503, kUnreachable);
    return;
  }
  // A phone that registers has no session yet, so this has to come before the check.
  if (path == "/api/register" && r.method == "POST") {
    handleRegister(w, r, dir);
    return;
  }
  // Every phone asks /api/me twice a minute and it writes nothing: the session check and the
  // answer share one look at the kernel's events for the folders they keep what they read by.
  std::optional<store::OneLook> once;
  // The optional lives to the end of the function and so spans both the session check and the
  // handler; a local inside the if would be gone before either.
  if (path == "/api/me" && r.method == "GET") once.emplace();
  auto s = session(r, dir);
  if (!s) {
    jsonError(w, 401, kNotSetUp);
    return;
  }
  for (const auto& route : apiRoutes()) {
    bool pathOk = route.subtree ? path.starts_with(route.path) : path == route.path;
    if (!pathOk) continue;
    // A wrong method moves on to the next row, so rows may share a path, and a path listed only
    // under another method ends in 404.
    if (!route.method.empty() && route.method != r.method) continue;
    route.handler(w, r, dir, *s);
    return;
  }
  web::notFound(w, r);
}

}  // namespace

const std::vector<ApiRoute>& apiRoutes() {
  // The feature routes join this table as they are built.
  static const std::vector<ApiRoute> routes = {
      {"/api/me", "GET", false, handleMe},
      {"/api/signout", "POST", false, handleSignout},
      {"/api/photo", "POST", false, handlePhotoUp},
      {"/api/msgs", "", false, handleMsgs},
      {"/api/msgphoto", "GET", false, handleMsgPhoto},
      {"/api/invoices", "GET", false, handleInvoices},
      {"/api/invoice.pdf", "GET", false, handleInvoicePDF},
      {"/api/pay", "GET", false, handlePay},
      {"/api/request", "POST", false, handleRequest},
      {"/api/schedule", "GET", false, handleSchedule},
      {"/api/keys", "GET", false, handleKeys},
      {"/api/keys/issue", "POST", false, handleKeyIssue},
      {"/api/keys/event", "POST", false, handleKeyOther},
      {"/api/keys/sig", "GET", false, handleKeySig},
      {"/api/quotes", "GET", false, handleQuotes},
      {"/api/quote.pdf", "GET", false, handleQuotePDF},
      {"/api/quote/accept", "POST", false, handleQuoteAccept},
      {"/api/surveys", "GET", false, handleSurveys},
      {"/api/survey.pdf", "GET", false, handleSurveyPDF},
      {"/api/docs", "", true, handleDocs},
      {"/api/proddoc", "GET", false, handleProdDoc},
      {"/api/doc/email", "POST", false, handleDocEmail},
  };
  return routes;
}

web::Handler catchFailures(web::Handler h) {
  return [h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
    try {
      h(w, r);
    } catch (const web::AbortHandler&) {
      // Passed on unlogged; this clause stands before the std::exception one so that it wins
      // whatever the type's base is.
      throw;
    } catch (const std::exception& e) {
      logLine("request " + r.method + " " + r.path + " failed: " + e.what());
      // Once the header is out the status can't change, so a late failure is only logged.
      if (!w.wroteHeader()) web::error(w, "internal error", 500);
    } catch (...) {
      logLine("request " + r.method + " " + r.path + " failed");
      if (!w.wroteHeader()) web::error(w, "internal error", 500);
    }
  };
}

web::Handler publicHandler() {
  static const web::Handler files =
      web::fileServer(web::embedded::portal_web, {.gzip = true, .ranges = true});
  web::Handler h = [](web::ResponseWriter& w, web::Request& r) {
    secure(w);
    const std::string& path = r.path;
    if (path == "/healthz") {
      (void)w.write("ok");
      return;
    }
    if (path == "/" || path.starts_with("/c/")) {
      appShell(w);
      return;
    }
    if (serveBrandFile(w, r, path)) return;
    if (path.starts_with("/api/")) {
      apiGate(w, r, path);
      return;
    }
    // r.path is already percent-decoded, so an encoded ".." or "/setup" is caught here too.
    if (path.find("..") != std::string::npos || path.starts_with("/setup")) {
      web::notFound(w, r);
      return;
    }
    if (path == "/index.html") {
      // The file server would send this page with its placeholders unfilled, so the browser is
      // sent to the shell.
      web::redirect(w, r, "/", 301);
      return;
    }
    w.header().set("Cache-Control", "no-cache");
    files(w, r);
  };
  return catchFailures(std::move(h));
}

}  // namespace tessary::portal
