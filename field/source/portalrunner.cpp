#include "field/source/portalrunner.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

#include "field/source/datadir.h"
#include "field/source/quotemail.h"
#include "field/source/quoteresp.h"
#include "field/source/signin.h"
#include "field/source/surveymail.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/quotes/quote.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/surveyreport/rows.h"
#include "shared/web/recorder.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

constexpr auto kKeep = std::chrono::hours(48);
constexpr auto kJobLife = std::chrono::hours(24);
constexpr std::size_t kByMax = 60;

json::Value refused(const std::string& error) {
  json::Value out = json::Value::newObject();
  out.set("ok", false);
  out.set("error", error);
  return out;
}

json::Value okResult() {
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  return out;
}

// Who acted, as the records the handlers change name them.
std::string actingLabel(std::string_view by) {
  by = text::trimSpace(by);
  if (by.empty()) return "Customer app";
  return std::string(text::cutRunes(by, kByMax)) + " (customer app)";
}

bool endsWith(std::string_view s, std::string_view end) { return s.size() >= end.size() && s.ends_with(end); }

}  // namespace

json::Value portalMailJob(const web::Handler& handler, const std::string& ref, const std::string& to,
                          const std::string& who) {
  json::Value body = json::Value::newObject();
  body.set("id", ref);
  body.set("to", to);
  web::Request r = web::Request::make("POST", "/internal", json::encode(body));
  r.setValue(kActingNameKey, who);
  web::Recorder rec = web::serveInProcess(handler, r);
  auto parsed = json::parse(rec.body());
  json::Value out = parsed && parsed->isObject() ? std::move(*parsed) : json::Value::newObject();
  if (rec.status() == 200) {
    out.set("ok", true);
  } else {
    out.set("ok", false);
    if (!out.get("error").isString() || out.get("error").str().empty())
      out.set("error", "It couldn't be emailed just now.");
  }
  return out;
}

namespace {

json::Value quoteAnswer(const std::string& dir, const std::string& ref) {
  auto quote = store::GetMap(dir, store::Quotes, ref);
  if (!quote || !quote->isObject()) return refused("That couldn't be found.");
  if (quote->memberText("status") == "accepted") {
    std::lock_guard held(quotes::quoteMu());
    quotes::quoteCancelOthers(dir, *quote, "Customer (app)");
  }
  quoteAnswerNotify(*quote);
  return okResult();
}

}  // namespace

std::string portalOutboxDir(const std::string& dataDir) { return portalfolder::dir(dataDir) + "/outbox"; }

json::Value portalJob(const std::string& dataDir, const std::string& workPath) {
  auto raw = store::fsRead(workPath);
  if (!raw) return refused("The request couldn't be read.");
  auto job = json::parse(*raw);
  if (!job || !job->isObject()) return refused("The request couldn't be read.");
  if (auto at = timefmt::parseRfc3339(job->memberText("at")); at && tessary::now() - *at > kJobLife)
    return refused("This request is more than a day old - ask again.");
  std::string who = actingLabel(job->memberText("by"));
  std::string kind = job->memberText("kind");
  std::string ref = job->memberText("ref");
  std::string to = job->memberText("to");
  if (kind == "survey" && surveyreport::svFieldID(ref)) return portalMailJob(handleSurveyEmail, ref, to, who);
  if (kind == "quote" && quotes::quoteID(ref)) return portalMailJob(handleQuoteEmail, ref, to, who);
  if (kind == "quoteAnswer" && quotes::quoteID(ref)) return quoteAnswer(dataDir, ref);
  return refused("That couldn't be found.");
}

void portalOutboxOnce() {
  std::string dir = dataDir();
  if (dir.empty() || !reachable(dir)) return;
  std::string box = portalOutboxDir(dir);
  auto entries = store::fsReadDir(box);
  if (!entries) return;
  for (const store::DirEntry& e : *entries) {
    const std::string& name = e.name;
    std::string path = box + "/" + name;
    if (endsWith(name, ".done") || endsWith(name, ".work")) {
      auto info = e.info ? Result<store::FileInfo>(*e.info) : store::fsStat(path);
      if (info && tessary::now() - info->mtime > kKeep) (void)store::fsRemove(path);
      continue;
    }
    if (!endsWith(name, ".json")) continue;
    std::string id = name.substr(0, name.size() - 5);
    if (!text::lowerIdOK(id, 8, 40)) continue;
    // The rename is the claim: of several runners on one folder only one gets the job.
    std::string work = box + "/" + id + ".work";
    if (!store::fsRename(path, work)) continue;
    json::Value result = portalJob(dir, work);
    // The portal reads the result as soon as it appears: never a half-written file.
    (void)store::WriteAtomic(box + "/" + id + ".done", json::encode(result), "field");
    (void)store::fsRemove(work);
  }
}

void startPortalOutbox() {
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      try {
        portalOutboxOnce();
      } catch (const std::exception& e) {
        webguard::logCrash(std::string("portal outbox pass: ") + e.what());
      } catch (...) {
        webguard::logCrash("portal outbox pass failed");
      }
    }
  }).detach();
}

}  // namespace tessary::field
