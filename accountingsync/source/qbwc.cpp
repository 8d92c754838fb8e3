#include "accountingsync/source/qbwc.h"

#include <cctype>
#include <chrono>

#include "accountingsync/source/frame.h"
#include "accountingsync/source/providers.h"
#include "accountingsync/source/shopdata.h"
#include "shared/core/crypto.h"
#include "shared/core/random.h"
#include "shared/core/utf8.h"

namespace tessary::acctsync {
namespace {

// Room for the biggest answer QuickBooks sends; a body past it isn't read on.
constexpr int64_t kMaxBody = 64LL * 1024 * 1024;

bool sameFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

session* find(const std::string& ticket) {
  auto it = sessions().find(ticket);
  return it == sessions().end() ? nullptr : it->second.get();
}

std::string failText(std::string_view hresult, std::string_view message) {
  std::string t = std::string(message) + " (" + std::string(hresult) + ")";
  return std::string(text::trimSpace(t));
}

std::string result(std::string_view method, std::string_view value) {
  return "<" + std::string(method) + "Result>" + xesc(value) + "</" + std::string(method) + "Result>";
}

std::string sendRequestXML(const xnode& call) {
  session* s = find(call.s({"ticket"}));
  if (s == nullptr) return "";
  if (!s->started) s->started = tessary::now();
  if (std::string hcp = call.s({"strHCPResponse"}); !hcp.empty()) readHCP(*s, hcp);
  if (std::string file = call.s({"strCompanyFileName"}); !file.empty()) s->file = file;
  curSession() = s;
  if (s->noStore) return "";
  return s->next();
}

std::string receiveResponseXML(const xnode& call) {
  session* s = find(call.s({"ticket"}));
  if (s == nullptr) return "-1";
  curSession() = s;
  if (std::string hr = call.s({"hresult"}); !hr.empty()) {
    std::string msg = call.s({"message"});
    s->lastErr = hr + " " + msg;
    s->finish(failText(hr, msg), hintFor(hr, msg));
    return "-101";
  }
  if (auto st = s->receive(call.s({"response"})); !st) logf("receive: " + st.error().message());
  (void)s->next();
  int pct = s->percent();
  if (pct >= 100) s->finish("", "");
  return std::to_string(pct);
}

std::string connectionError(const xnode& call) {
  std::string hr = call.s({"hresult"}), msg = call.s({"message"});
  logf("connectionError " + hr + " " + msg);
  if (session* s = find(call.s({"ticket"}))) {
    curSession() = s;
    s->finish(failText(hr, msg), hintFor(hr, msg));
  }
  return "done";
}

std::string closeConnection(const xnode& call) {
  std::string ticket = call.s({"ticket"});
  if (session* s = find(ticket)) {
    curSession() = s;
    s->finish("", "");
    sessions().erase(ticket);
  }
  curSession() = nullptr;
  return std::string("OK - ") + kName + " is done for now.";
}

// The call's answer document; none for a name that is no method.
std::optional<std::string> serve(const xnode& call) {
  const std::string& m = call.Name;
  if (m == "authenticate") return soapOut(m, authenticate(call.s({"strUserName"}), call.s({"strPassword"})));
  std::optional<std::string> value;
  if (m == "serverVersion") {
    value = kVersion;
  } else if (m == "clientVersion") {
    value = "";
  } else if (m == "sendRequestXML") {
    value = sendRequestXML(call);
  } else if (m == "receiveResponseXML") {
    value = receiveResponseXML(call);
  } else if (m == "getLastError") {
    session* s = find(call.s({"ticket"}));
    value = s != nullptr && !s->lastErr.empty() ? s->lastErr : "No error";
  } else if (m == "connectionError") {
    value = connectionError(call);
  } else if (m == "closeConnection") {
    value = closeConnection(call);
  }
  if (!value) return std::nullopt;
  return soapOut(m, result(m, *value));
}

}  // namespace

std::map<std::string, std::unique_ptr<session>>& sessions() {
  static std::map<std::string, std::unique_ptr<session>> all;
  return all;
}

std::mutex& sessMu() {
  static std::mutex mu;
  return mu;
}

std::string newTicket() { return crypto::randomHex(16); }

std::string oldHashPass(std::string_view password, std::string_view salt) {
  return crypto::sha256Hex(std::string(salt) + "|" + std::string(password));
}

bool passOK(const Config& c, std::string_view password) {
  if (c.passHash.empty()) return false;
  std::string got = c.passKdf == "pbkdf2" ? hashPass(password, c.salt) : oldHashPass(password, c.salt);
  return !got.empty() && crypto::constantTimeEqual(got, c.passHash);
}

std::string soapOut(std::string_view method, std::string_view inner) {
  return R"(<?xml version="1.0" encoding="utf-8"?>)"
         R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/" )"
         R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">)"
         "<soap:Body><" +
         std::string(method) + R"(Response xmlns="http://developer.intuit.com/">)" + std::string(inner) + "</" +
         std::string(method) + "Response></soap:Body></soap:Envelope>";
}

std::string authenticate(std::string_view user, std::string_view password) {
  Config c = loadConfig();
  std::string ticket = newTicket();
  auto answer = [&](std::string_view verdict) {
    return "<authenticateResult><string>" + xesc(ticket) + "</string><string>" + xesc(verdict) +
           "</string></authenticateResult>";
  };
  // Both checks run whatever the user name, so a wrong name costs as long as a wrong password.
  bool pass = passOK(c, password);
  if (!pass || !sameFold(user, "dozezi")) {
    logf("authenticate: wrong user name or password from the Web Connector");
    return answer("nvu");
  }
  std::string dir = qbDir(c);
  auto placeholder = [&](std::string why) {
    auto s = std::make_unique<session>();
    s->ticket = ticket;
    s->st = exchange::store{dir};
    s->noStore = true;
    s->started = tessary::now();
    s->lastErr = std::move(why);
    sessions()[ticket] = std::move(s);
    return answer(c.qbFile);
  };
  // Without a data folder there is no exchange folder to read or write (a relative one would land
  // beside the program).
  if (dir.empty()) {
    logf("authenticate: no data folder is set");
    return placeholder(std::string(kName) + " has no data folder set, so nothing can be posted to QuickBooks. Open " +
                       pageURL("/") + " on this computer and set the shop's data folder.");
  }
  if (auto st = folderCheck(dir); !st) {
    logf("authenticate: " + st.error().message());
    FolderDown down = folderDown();
    return placeholder(folderMsg(down.folder.empty() ? c.dataDir : down.folder, down.since));
  }
  if (!c.provider.empty() && c.provider != "qbd") {
    logf("authenticate: " + provName(c.provider) + " is picked, not QuickBooks Desktop - nothing to do");
    return answer("none");
  }
  exchange::store x{dir};
  auto st = x.status([&](json::Value& s) {
    s.set("lastCheckIn", exchange::nowISO());
    s.set("version", kVersion);
    s.set("app", kName);
    s.set("provider", "qbd");
    s.set("providerName", provName("qbd"));
  });
  if (!st) logf("status.json couldn't be written: " + st.error().message());
  TimePoint now = tessary::now();
  for (auto it = sessions().begin(); it != sessions().end();) {
    bool old = !it->second->started || now - *it->second->started > std::chrono::minutes(30);
    it = old ? sessions().erase(it) : std::next(it);
  }
  Steps steps = plan(x, x.request(exchange::kSyncNow));
  if (steps.empty()) {
    (void)x.status([](json::Value& s) {
      for (const char* k : {"pendingInvoices", "pendingCustomers", "pendingPayments", "pendingBills"}) s.set(k, 0);
    });
    return answer("none");
  }
  auto s = std::make_unique<session>();
  s->ticket = ticket;
  s->st = x;
  s->steps = std::move(steps);
  logf("authenticate: " + std::to_string(s->steps.size()) + " step(s) to do");
  sessions()[ticket] = std::move(s);
  return answer(c.qbFile);
}

std::string hintFor(std::string_view hresult, std::string_view message) {
  std::string t = std::string(hresult) + " " + std::string(message);
  for (auto& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Row {
    std::initializer_list<const char*> codes;
    const char* advice;
  };
  static const Row kRows[] = {
      {{"80040408"},
       "QuickBooks couldn't be started. Make sure nobody has the company file open in single-user mode, that "
       "QuickBooks isn't stuck running in the background (or installing an update), and that QuickBooks opens "
       "normally as this Windows user."},
      {{"80040416", "80040417", "80040418"},
       "The company file isn't open or isn't the one the Web Connector was set up with. Set the Company file on "
       "this page (in QuickBooks press F2 for its Location), or open that company file in QuickBooks. If "
       "QuickBooks is open, it must be the same company file."},
      {{"8004041A", "80040420"},
       "QuickBooks didn't allow access. In QuickBooks as Admin: Edit > Preferences > Integrated Applications > "
       "Company Preferences - allow Tessary_Accounting_Sync, and log in as the QuickBooks user made for it."},
      {{"80040410", "80040411"},
       "QuickBooks is busy or open in a mode that blocks other programs (e.g. single-user with a dialog open). It "
       "tries again at the next check-in."},
  };
  for (const auto& row : kRows) {
    for (const char* code : row.codes) {
      if (t.find(code) != std::string::npos) return row.advice;
    }
  }
  return "";
}

void readHCP(session& s, std::string_view hcp) {
  auto root = parseXML(hcp);
  if (!root) return;
  if (const xnode* host = root->find("HostRet")) s.product = host->s({"ProductName"});
  if (const xnode* co = root->find("CompanyRet")) s.company = co->s({"CompanyName"});
}

void handleQBWC(web::ResponseWriter& w, web::Request& r) {
  if (r.method == "GET") {
    w.header().set("Content-Type", "text/plain; charset=utf-8");
    (void)w.write(std::string(kName) + " " + kVersion + " - QuickBooks Web Connector service. Set up at " +
                  pageURL("/") + "\n");
    return;
  }
  r.limitBody(kMaxBody);
  auto body = r.readAll();
  if (!body) {
    web::error(w, "bad request", 400);
    return;
  }
  auto doc = parseXML(*body);
  const xnode* soapBody = doc ? doc->find("Body") : nullptr;
  if (soapBody == nullptr || soapBody->Kids.empty()) {
    web::error(w, "bad request", 400);
    return;
  }
  const xnode& call = soapBody->Kids.front();
  std::lock_guard lock(sessMu());
  std::optional<std::string> out = serve(call);
  // The current session is only the one whose call is being served.
  curSession() = nullptr;
  if (!out) {
    web::error(w, "unknown call " + call.Name, 400);
    return;
  }
  w.header().set("Content-Type", "text/xml; charset=utf-8");
  (void)w.write(*out);
}

}  // namespace tessary::acctsync
