// Whole Web Connector sessions with the accounting sync program as a process: sign-in, then each
// qbXML request fetched and answered (by an in-memory QuickBooks in the bench, which costs the
// program nothing) until the session is done, with 100 and 1,000 invoice jobs queued (BENCH_JOBS
// "100,1000" changes them). Against the bare work of the same jobs: each job file read and
// decoded, its result written (write + fdatasync + rename), the job removed, plus the requests'
// own cost: the session's very SOAP requests sent again, byte for byte, to nginx answering each
// with the bytes the program answered it with, over sessions of the same size until a sample
// holds 1,000 jobs. Judged by CPU: the program's against the bare
// work's and nginx's. The sign-in uses the older password hash form, so the deliberately slow
// stretching of the newer one (a fixed cost of each check-in) doesn't pass for job work.
// Targets: CPU per job at most 2x the bare work's, and 1,000 jobs' CPU per job within 1.3x of
// 100 jobs'. A target missed says MISSED and the bench exits non-zero.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "accountingsync/source/fakeqb_test.h"
#include "bench/acctsync/jobs.h"
#include "bench/common/bench.h"
#include "bench/common/freshfs.h"
#include "bench/common/nginx.h"
#include "bench/common/program.h"
#include "shared/core/crypto.h"
#include "shared/exchange/exchange.h"
#include "shared/web/baseports.h"
#include "tests/support/program.h"

namespace {

using namespace tessary::bench;
namespace fs = std::filesystem;
namespace exchange = tessary::exchange;
using tessary::acctsync::fakeqb::esc;
using tessary::acctsync::fakeqb::FakeQB;

constexpr const char* kName = "Tessary_Accounting_Sync";
constexpr const char* kSalt = "00112233445566778899aabb";
constexpr const char* kPassword = "long-enough-pass";

// One SOAP call as the Web Connector sent it (the whole HTTP request) and the answer's body.
struct Exchange {
  std::string request, answer;
};

std::string soapRequest(uint16_t port, const std::string& method,
                        const std::vector<std::pair<std::string, std::string>>& params) {
  std::string body = R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope )"
                     R"(xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><)" +
                     method + R"( xmlns="http://developer.intuit.com/">)";
  for (const auto& [k, v] : params) body += "<" + k + ">" + esc(v) + "</" + k + ">";
  body += "</" + method + "></soap:Body></soap:Envelope>";
  return "POST /qbwc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Type: text/xml; charset=utf-8\r\nSOAPAction: \"http://developer.intuit.com/" + method +
         "\"\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The Web Connector's side of a session on one keep-alive connection; what it sent and got back is
// kept when record is set.
struct Connector {
  Conn& c;
  uint16_t port;
  std::vector<Exchange>* record = nullptr;
  bool failed = false;

  pugi::xml_node ask(pugi::xml_document& doc, const std::string& method,
                     const std::vector<std::pair<std::string, std::string>>& params) {
    std::string req = soapRequest(port, method, params);
    if (!c.ask(req) || !doc.load_string(c.body().c_str())) {
      failed = true;
      return {};
    }
    if (record != nullptr) record->push_back({req, c.body()});
    return doc.child("soap:Envelope").child("soap:Body").child((method + "Response").c_str());
  }
  std::string result(const std::string& method, const std::vector<std::pair<std::string, std::string>>& params) {
    pugi::xml_document doc;
    return ask(doc, method, params).child((method + "Result").c_str()).text().as_string();
  }

  // One check-in to its end; false when any call failed or the session didn't reach 100.
  bool session(FakeQB& qb) {
    pugi::xml_document doc;
    pugi::xml_node r = ask(doc, "authenticate", {{"strUserName", "dozezi"}, {"strPassword", kPassword}})
                           .child("authenticateResult")
                           .child("string");
    std::string ticket = r.text().as_string(), verdict = r.next_sibling("string").text().as_string();
    if (failed || ticket.empty() || verdict == "nvu" || verdict == "none") return false;
    bool done = false;
    for (bool first = true; !failed;) {
      std::string req = result("sendRequestXML",
                               {{"ticket", ticket},
                                {"strHCPResponse", first ? "<QBXML><QBXMLMsgsRs><HostQueryRs><HostRet><ProductName>"
                                                           "QuickBooks Pro 2024</ProductName></HostRet></HostQueryRs>"
                                                           "</QBXMLMsgsRs></QBXML>"
                                                         : ""},
                                {"strCompanyFileName", "C:\\Books\\Shop.QBW"},
                                {"qbXMLCountry", "US"},
                                {"qbXMLMajorVers", "13"},
                                {"qbXMLMinorVers", "0"}});
      first = false;
      if (req.empty()) break;
      auto [resp, hr] = qb.answer(req);
      std::string pct = result("receiveResponseXML",
                               {{"ticket", ticket}, {"response", resp}, {"hresult", hr.first}, {"message", hr.second}});
      if (pct == "100") {
        done = true;
        break;
      }
      if (pct.empty() || pct[0] == '-') break;
    }
    result("closeConnection", {{"ticket", ticket}});
    return done && !failed;
  }
};

FakeQB company() {
  FakeQB qb;
  qb.customers = {{"c1", "Acme Ltd"}};
  return qb;
}

SizeResult runSize(int jobs, const CpuSets& cpus) {
  SizeResult out{.jobs = jobs};
  FreshFS fresh;
  if (!freshRun(fresh, "bench-wcsession", jobs, "invoice jobs a session")) return out;
  const fs::path root = fresh.root();
  fs::create_directories(root / "home");
  fs::create_directories(root / "data" / "zuriredu");
  writeFile((root / "home" / (std::string(kName) + ".json")).string(),
            R"({"dataDir":")" + (root / "data").string() + R"(","passHash":")" +
                tessary::crypto::sha256Hex(std::string(kSalt) + "|" + kPassword) + R"(","salt":")" + kSalt +
                R"(","ownerID":"{A}","fileID":"{B}","provider":"qbd"})");
  exchange::store x;
  x.dir = exchange::folderOf((root / "data").string());

  pinThisThread(cpus.server);
  tessary::testing::AccountingSync prog(root, tessary::testing::freeOffset(tessary::web::baseport::kAccountingSync),
                                        {}, false, ACCTSYNC_PROGRAM);
  Nginx nginx;
  bool up = prog.waitReady();
  bool ngx = nginx.start(root / "nginx", cpus.server, cpus.client, 1,
                         "    location /wc/ { error_page 405 =200 $uri; }\n");
  pinThisThread(cpus.client);
  if (!up || !ngx) {
    std::printf("the program or nginx didn't start: %s  MISSED\n", up ? "nginx" : prog.why().c_str());
    missed = true;
    return out;
  }
  const uint16_t port = static_cast<uint16_t>(prog.port());
  const pid_t pid = prog.pid();
  Conn wcConn(port);

  long round = 0, seq = 0;
  // A first session reads the lists and does the due checks, as in a running shop; the next one's
  // calls are kept, and its answers laid out for nginx.
  std::vector<Exchange> rec;
  {
    FakeQB qb = company();
    Connector wc{wcConn, port};
    bool first = queueInvoices(x, 1, ++round) && wc.session(qb);
    FakeQB qb2 = company();
    Connector keep{wcConn, port, &rec};
    if (!first || !queueInvoices(x, jobs, ++round) || !keep.session(qb2) || x.anyWork()) {
      std::printf("the first sessions failed  MISSED\n");
      missed = true;
      return out;
    }
  }
  const fs::path www = root / "nginx" / "www" / "wc";
  fs::create_directories(www);
  std::vector<std::string> replay;
  size_t reqBytes = 0, ansBytes = 0;
  for (size_t i = 0; i < rec.size(); ++i) {
    writeFile((www / (std::to_string(i) + ".xml")).string(), rec[i].answer);
    std::string r = rec[i].request;
    r.replace(r.find("/qbwc"), 5, "/wc/" + std::to_string(i) + ".xml");
    replay.push_back(std::move(r));
    reqBytes += rec[i].request.size();
    ansBytes += rec[i].answer.size();
  }
  std::printf("a session of %d jobs: %zu SOAP calls, %.0f kB asked and %.0f kB answered\n", jobs, rec.size(),
              static_cast<double>(reqBytes) / 1e3, static_cast<double>(ansBytes) / 1e3);

  const int k = runsPerSample(jobs);
  std::vector<Pair> pairs;
  pairs.push_back(
      {"Web Connector session " + std::to_string(jobs), "session", "bare work + nginx",
       [&] {
         Sample s;
         for (int i = 0; i < k; ++i) {
           if (!queueInvoices(x, jobs, ++round)) return s.errors = 1, s;
           FakeQB qb = company();
           Connector wc{wcConn, port};
           double cpu0 = procCpu(pid);
           auto t0 = Clock::now();
           bool ok = wc.session(qb);
           s.wall += std::chrono::duration<double>(Clock::now() - t0).count();
           s.cpu += procCpu(pid) - cpu0;
           s.ops += jobs;
           if (!ok || x.anyWork()) ++s.errors;
         }
         return s;
       },
       [&] {
         Sample s;
         Conn c(nginx.port);
         for (int i = 0; i < k; ++i) {
           if (!queueInvoices(x, jobs, ++round)) return s.errors = 1, s;
           std::vector<std::string> names = outboxNames(x);
           double cpu0 = selfCpu();
           auto t0 = Clock::now();
           s.errors += bareJobs(x, names, seq);
           s.cpu += selfCpu() - cpu0;
           double ngx0 = procCpu(nginx.pid);
           for (size_t j = 0; j < replay.size(); ++j)
             if (!c.ask(replay[j]) || c.body().size() != rec[j].answer.size()) ++s.errors;
           s.cpu += procCpu(nginx.pid) - ngx0;
           s.wall += std::chrono::duration<double>(Clock::now() - t0).count();
           s.ops += static_cast<double>(names.size());
         }
         return s;
       }});
  return judgeSize(runPairs(pairs, rounds())[0], "session", jobs);
}

}  // namespace

int main() {
  CpuSets cpus = splitCpus(4, 4);
  std::printf("bench_wcsession: Web Connector sessions against the bare job work plus nginx answering the same "
              "SOAP calls; %s\n",
              loadAverage().c_str());
  std::vector<SizeResult> sizes;
  for (int n : jobSizes()) sizes.push_back(runSize(n, cpus));
  judgeLinear(sizes, "session");
  std::printf("%s\n", loadAverage().c_str());
  return exitCode();
}
