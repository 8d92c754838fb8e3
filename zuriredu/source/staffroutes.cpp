/*
 * Answers the office's requests about staff: the employees file, time-off decisions and time
 * cards. Each handler first gets a reachable data folder through staffDirOK; the ones that change
 * a card or a request then decode their POST body with staffBody, call the staff library as the
 * host's actor and turn its result into an answer. The employees file is instead replaced whole by
 * PUT, guarded by the revision the caller last saw. A refused or failed step has already written
 * its answer, so the handler just returns.
 */
#include "zuriredu/source/staffroutes.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shared/core/utf8.h"
#include "shared/records/recordfile.h"
#include "shared/staff/staff.h"
#include "shared/store/records.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/datadir.h"

namespace tessary::zuriredu {
namespace {

// 1,048,576 bytes for an ordinary POST body; the whole staff document may have four times that,
// 4,194,304.
constexpr std::size_t kBodyMax = 1 << 20;
constexpr std::size_t kStaffMax = 4 << 20;

// The employees file's bytes when they are valid JSON.
std::optional<std::string> storedSettings(const std::string& dir) {
  // A file that can't be opened and one that isn't JSON both give nothing. storedUnreadable tells
  // them apart by asking whether the file exists.
  std::ifstream in(staff::employeesFile(dir), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string b = ss.str();
  if (!json::valid(b)) return std::nullopt;
  return b;
}

// The employees file is there but isn't JSON: shown as such and never saved over.
bool storedUnreadable(const std::string& dir) {
  // With the error code, a failing look at the disk counts as "not there" instead of throwing. A
  // missing file gives false, which lets the first save through.
  std::error_code ec;
  return std::filesystem::exists(staff::employeesFile(dir), ec) && !storedSettings(dir);
}

// Adds the members data and rev to an object the caller has opened and will close. The stored
// bytes go in raw, which is sound only because storedSettings has checked that they are JSON;
// otherwise {} stands in and the answer says that the list is unreadable.
void writeStored(json::Writer& out, const std::string& dir) {
  auto b = storedSettings(dir);
  out.key("data").raw(b ? *b : "{}").member("rev", staff::revOfFile(staff::employeesFile(dir)));
  if (storedUnreadable(dir)) {
    out.member("unreadable", true)
        .member("error", store::UnreadableSentence("The staff list", "zuriredu/employees.json"));
  }
}

void handleStaff(web::ResponseWriter& w, web::Request& r, const web::Host& host) {
  // Held until the handler returns, for GET too, so the data, the revision and the overview in one
  // answer aren't split by a PUT in this program.
  std::lock_guard hold(staff::staffMu());
  auto dir = staffDirOK(w, host.dir(r));
  if (!dir) return;
  if (r.method == "GET") {
    json::Writer out;
    out.beginObject();
    writeStored(out, *dir);
    out.key("overview").raw(staff::staffOverview(*dir)).endObject();
    return jsonOutText(w, 200, out.str());
  }
  if (r.method != "PUT") return web::error(w, "method not allowed", 405);

  auto body = readUpTo(r, kStaffMax);
  if (!body) return web::error(w, "invalid data", 400);
  auto v = json::parse(*body);
  if (!v || !v->isObject()) return web::error(w, "invalid data", 400);
  const json::Value* rev = json::findCI(*v, "rev");
  const json::Value* data = json::findCI(*v, "data");
  // Only a whole staff document is stored: null or any other value would replace the list.
  if ((rev != nullptr && !rev->isNull() && !rev->isString()) || data == nullptr || !data->isObject() ||
      !staff::decodeSettings(*data))
    return web::error(w, "invalid data", 400);

  // The revision test and the write are one step against every other writer of the file.
  const std::string path = staff::employeesFile(*dir);
  // Must come before the revision is compared. If two callers both hold revision A, the first to
  // get the lock writes and the second then finds a newer revision and gets 409. The lock lasts
  // until the function returns.
  auto lock = store::LockRecordPath(*dir, path);
  if (!lock) return answerLockFailure(w, lock.error());
  // A missing revision counts as the empty one, which fits only while there is no file. An
  // unreadable file is a conflict whatever revision was sent.
  if (storedUnreadable(*dir) || (rev == nullptr ? "" : rev->str()) != staff::revOfFile(path)) {
    json::Writer out;
    out.beginObject();
    writeStored(out, *dir);
    out.endObject();
    return jsonOutText(w, 409, out.str());
  }
  std::error_code ec;
  std::filesystem::create_directories(*dir + "/zuriredu", ec);
  if (ec) return web::error(w, ec.message(), 500);
  if (auto put = records::qWrite(path, *data); !put) return web::error(w, put.error().message(), 500);
  json::Writer out;
  // Read while the lock is still held, so this is the revision of the document just written, ready
  // for the caller's next save.
  out.beginObject().member("rev", staff::revOfFile(path)).endObject();
  jsonOutText(w, 200, out.str());
}

// 400 for what was sent; the computer's failures as the lock's: busy 409 with its sentence, else 500.
void answerChangeFailure(web::ResponseWriter& w, const Error& e) {
  if (e.is(ErrRefused)) return jsonError(w, 400, e.message());
  answerLockFailure(w, e);
}

void handleDecide(web::ResponseWriter& w, web::Request& r, const web::Host& host) {
  auto dir = staffDirOK(w, host.dir(r));
  if (!dir) return;
  json::Value body;
  if (!staffBody(w, r, body)) return;
  // Checked before the library is called, so an unknown status is refused even when the id is
  // unknown too.
  const std::string status = body.memberText("status", json::Value::NameCase::Ignore);
  if (status != "approved" && status != "denied" && status != "pending" && status != "cancelled")
    return jsonError(w, 400, "Unknown status.");
  auto changed = staff::vacSet(*dir, body.memberText("id", json::Value::NameCase::Ignore), status,
                               body.memberText("reply", json::Value::NameCase::Ignore), host.actor(r), "");
  if (!changed) return answerChangeFailure(w, changed.error());
  json::Writer out;
  out.beginObject().member("ok", true).key("request");
  staff::writeVacReq(out, *changed);
  // Built after the change, so the caller gets the new state without asking again.
  out.key("overview").raw(staff::staffOverview(*dir)).endObject();
  jsonOutText(w, 200, out.str());
}

// A whole number from 0 to 520; anything else counts as 0.
int periodsBack(const std::string& text) {
  // from_chars takes no leading blank or "+", and the test of end refuses trailing characters:
  // "12" gives 12, "12x" gives 0. A number too large for an int sets ec and gives 0 as well.
  int n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 0 || n > 520) return 0;
  return n;
}

void handleTimecard(web::ResponseWriter& w, web::Request& r, const web::Host& host) {
  auto dir = staffDirOK(w, host.dir(r));
  if (!dir) return;
  const std::string name(text::trimSpace(r.query("name")));
  const int off = periodsBack(r.query("off"));
  const staff::Settings settings = staff::staffLoad(*dir);
  const staff::Card card = staff::tcLoad(*dir, name);
  const staff::ClockState st = staff::state(card);
  json::Writer out;
  out.beginObject().member("name", name).member("state", st.state).member("since", st.since).key("period");
  staff::writePeriod(out, staff::tcPeriodOf(card, off, true, settings));
  // Sends back the number actually used, so a caller who asked for 521 sees 0.
  out.member("off", off).endObject();
  jsonOutText(w, 200, out.str());
}

void answerChange(web::ResponseWriter& w, const Result<staff::Card>& r) {
  if (!r) return answerChangeFailure(w, r.error());
  jsonOutText(w, 200, R"({"ok":true})");
}

// The folder is tested before the method and the body, so while it can't be reached even a GET is
// answered 503, not 405.
void handlePunch(web::ResponseWriter& w, web::Request& r, const web::Host& host) {
  auto dir = staffDirOK(w, host.dir(r));
  if (!dir) return;
  json::Value body;
  if (!staffBody(w, r, body)) return;
  answerChange(w, staff::tcOfficeAdd(*dir, body.memberText("name", json::Value::NameCase::Ignore),
                                     body.memberText("kind", json::Value::NameCase::Ignore),
                                     body.memberText("at", json::Value::NameCase::Ignore),
                                     body.memberText("note", json::Value::NameCase::Ignore), host.actor(r)));
}

void handleRemove(web::ResponseWriter& w, web::Request& r, const web::Host& host) {
  auto dir = staffDirOK(w, host.dir(r));
  if (!dir) return;
  json::Value body;
  if (!staffBody(w, r, body)) return;
  answerChange(w, staff::tcOfficeRemove(*dir, body.memberText("name", json::Value::NameCase::Ignore),
                                        body.memberText("id", json::Value::NameCase::Ignore), host.actor(r)));
}

}  // namespace

std::optional<std::string> staffDirOK(web::ResponseWriter& w, const std::string& dir) {
  // The empty text is tested first, so dirReachable is asked only about a real path.
  if (dir.empty() || !dirReachable(dir)) {
    jsonError(w, 503, "The data folder can't be reached right now.");
    return std::nullopt;
  }
  return dir;
}

bool staffBody(web::ResponseWriter& w, web::Request& r, json::Value& target) {
  if (r.method != "POST") {
    web::error(w, "method not allowed", 405);
    return false;
  }
  auto body = readUpTo(r, kBodyMax);
  // A body that couldn't be read becomes a failed result, so it shares one test and one sentence
  // with bad JSON and with JSON that isn't an object. The text "unread" isn't sent.
  auto v = body ? json::parse(*body) : Result<json::Value>(failMsg("unread"));
  if (!v || !v->isObject()) {
    jsonError(w, 400, "That didn't come through - try again.");
    return false;
  }
  // Reached only on success; after a refusal target is as the caller left it.
  target = std::move(*v);
  return true;
}

void staffOfficeRoutes(web::Router& router, const web::Host& host) {
  auto at = [&](const char* path, void (*h)(web::ResponseWriter&, web::Request&, const web::Host&)) {
    // The route keeps its own copy of host and of the function pointer, as it is called long after
    // this function has returned.
    host.add(router, path, "staff", [host, h](web::ResponseWriter& w, web::Request& r) { h(w, r, host); });
  };
  at("/api/staff", handleStaff);
  at("/api/vacation/decide", handleDecide);
  at("/api/timecard", handleTimecard);
  at("/api/timecard/punch", handlePunch);
  at("/api/timecard/remove", handleRemove);
}

}  // namespace tessary::zuriredu
