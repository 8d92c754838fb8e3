// The office's lists through the dispatch program as a process: /api/quotes, /api/receipts and
// /api/ap with 1,000, 10,000 and 50,000 records each (BENCH_SIZES changes them) written before it
// starts. Each list's first answer (the median of several programs started afresh) against the
// bare readdir+read of its folder (run after each of them, on the program's CPUs), both in CPU;
// each list against nginx serving the same answer bytes, while nothing changes and with one record
// saved before each poll (a new file renamed in, on both sides); resident memory after the polls
// against the records' data (from 10,000 on).
// Targets: 3x or less in each; a miss says MISSED and the bench exits non-zero. Each size runs on a
// fresh file system the bench makes (freshfs.h; its first lines say which).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/program.h"

namespace {

using namespace tessary::bench;
namespace fs = std::filesystem;

std::string pad(std::string s, size_t to) {
  while (s.size() < to) s += "call ahead, side entrance ";
  return s;
}

// A sent quote of about 900 bytes.
std::string quoteJSON(const std::string& id, int n) {
  return pad(R"({"id":")" + id + R"(","no":")" + id + R"(","status":"sent","name":"Rekey and master key )" +
                 std::to_string(n) + R"j(","created":"2025-03-14T09:26:53-05:00","createdBy":"Ann Lee (dispatch)",)j"
                 R"("systemId":"s)" + std::to_string(n % 200) + R"(","cust":{"name":"Acme Hardware )" + std::to_string(n) +
                 R"("},"lines":[{"cat":"part","text":"Schlage cylinder","no":"SC-1","qty":4,"price":4500,"amount":18000},)"
                 R"({"cat":"labor","text":"Rekey labor","qty":1.5,"price":9500,"amount":14250}],"subtotal":32250,)"
                 R"("taxable":true,"taxRate":0.0825,"tax":1485,"total":33735,"respondKey":"K)" + std::to_string(100000 + n) +
                 R"(xxxxxxxxxxxxxxxxxxxxxxxxxx","notes":")",
             880) +
         R"("})";
}

// A technician's receipt of about 500 bytes.
std::string receiptJSON(const std::string& id, int n) {
  char at[40];
  std::snprintf(at, sizeof at, "2025-%02d-%02dT%02d:15:00-05:00", 1 + n % 12, 1 + n % 28, 8 + n % 10);
  return pad(R"({"id":")" + id + R"(","tech":"Sam","by":"Sam","at":")" + at +
                 R"(","kind":"paid","date":"2025-03-14","amount":)" + std::to_string(1000 + n) +
                 R"(,"vendor":"Home Depot #1950","category":"Parts","file":"jpg","status":"new","orderId":"o25-)" +
                 std::to_string(100000 + n) + R"(","note":")",
             480) +
         R"("})";
}

// The ids of the n-th record of each list, of the lengths the programs give them.
std::string quoteID(int n) { return "Q-25-" + std::to_string(100000 + n); }
std::string receiptID(int n) {
  char id[24];
  std::snprintf(id, sizeof id, "R25031409%04d%06x", n % 10000, n);
  return id;
}
std::string billID(int n) {
  char id[24];
  std::snprintf(id, sizeof id, "b25031409%04d%06x", n % 10000, n);
  return id;
}

struct List {
  const char* name;      // its route
  const char* folder;    // under the data folder
  std::string (*id)(int);
  std::string (*record)(const std::string& id, int n);
};

// A bill as the program saved it, with its id and number made the n-th's.
std::string billTemplate;
std::string billJSON(const std::string& id, int n) {
  std::string s = billTemplate;
  for (size_t at; (at = s.find("@ID@")) != std::string::npos;) s.replace(at, 4, id);
  for (size_t at; (at = s.find("@NO@")) != std::string::npos;) s.replace(at, 4, std::to_string(n));
  return s;
}

const std::vector<List>& lists() {
  static const std::vector<List> l = {{"/api/quotes", "zuriredu/quotes", quoteID, quoteJSON},
                                      {"/api/receipts", "zuriredu/receipts", receiptID, receiptJSON},
                                      {"/api/ap", "zuriredu/ap", billID, billJSON}};
  return l;
}

// The list's request; the bill list is asked as the office asks it, with the request mark.
std::string listRequest(const Running& p, const List& l) {
  std::string r = request(p.port, "GET", l.name, p.cookie);
  if (std::string_view(l.name) == "/api/ap") r.insert(r.size() - 2, "X-WDL: 1\r\n");
  return r;
}

// One record saved as a save writes it: a new file renamed over the old one.
void saveRecord(const std::string& data, const List& l, long seq) {
  std::string p = data + "/" + l.folder + "/" + l.id(20) + ".json";
  writeFile(p + ".part", l.record(l.id(20), 20 + static_cast<int>(seq % 2) * 1000000));
  fs::rename(p + ".part", p);
}

// The CPU of the bare readdir+read of a folder on this thread, added to t (twice).
void bareCpus(const std::string& folder, std::vector<double>& t) {
  for (int i = 0; i < 2; ++i) {
    double c0 = threadCpu();
    bareRead(folder);
    t.push_back(threadCpu() - c0);
  }
}

// The bill the program makes of a bill body, as a template for the bench's bills.
bool makeBillTemplate(uint16_t port, const std::string& cookie, const std::string& data) {
  Conn c(port);
  if (!c.ask(request(port, "POST", "/api/ap/bill", cookie,
                     R"({"vendor":"ACME Supply","billNo":"@NO@","date":"2025-03-14","terms":"net30",)"
                     R"("dueDate":"2025-04-13","amount":48500,"category":"Parts","note":"Cylinders and keys for the clinic"})"))) {
    std::fprintf(stderr, "bench_lists: the bill was not saved (%d %s)\n", c.status(), c.body().c_str());
    return false;
  }
  std::string body = c.body();
  size_t at = body.find("\"id\":\"");
  if (at == std::string::npos) return false;
  std::string id = body.substr(at + 6, body.find('"', at + 6) - at - 6);
  std::ifstream in(data + "/zuriredu/ap/" + id + ".json", std::ios::binary);
  billTemplate.assign(std::istreambuf_iterator<char>(in), {});
  for (size_t p; (p = billTemplate.find(id)) != std::string::npos;) billTemplate.replace(p, id.size(), "@ID@");
  fs::remove(data + "/zuriredu/ap/" + id + ".json");
  return !billTemplate.empty();
}

void runSize(int n, const RunSettings& run) {
  FreshFS fresh;
  // Room for every list's records, an inode for each (ext4 gives one to every 16 KiB of a disk this size).
  if (!freshRun(fresh, "bench_lists", n, "records in each list", 2 * n * static_cast<int>(lists().size()))) return;
  fs::path root = fresh.root() / "run";
  tessary::testing::prepareRoot(root);
  const std::string data = (root / "data").string();
  Running p;
  pinThisThread(run.cpus.server);
  // A first start makes the operators and the bill the bench's bills are copies of.
  bool started = p.start(ZURIREDU_PROGRAM, root, tessary::web::baseport::kDispatch);
  pinThisThread(run.cpus.client);
  if (started) p.cookie = adminSignIn(p.port, "bench_lists");
  if (p.cookie.empty() || !makeBillTemplate(p.port, p.cookie, data)) {
    std::printf("bench_lists: the program did not start  MISSED\n");
    missed = true;
    return;
  }
  p.stop();
  double dataBytes = 0;
  for (const List& l : lists()) {
    fs::create_directories(data + "/" + l.folder);
    for (int i = 0; i < n; ++i) writeFile(data + "/" + l.folder + "/" + l.id(i) + ".json", l.record(l.id(i), i));
    // Read once before either side is timed: a file's first read after its write records its
    // access time (a journal write), which would fall to whichever side read first.
    bareRead(data + "/" + l.folder);
    dataBytes += folderBytes(data + "/" + l.folder);
  }

  // Cold: the first answer of a program that has answered nothing yet (but its sign-in).
  struct Cold {
    double cpu = 0, bare = 0;
    int status = 0;
  };
  std::vector<Cold> cold(lists().size());
  for (size_t li = 0; li < lists().size(); ++li) {
    const List& l = lists()[li];
    // The bare reads run after each cold answer, on the program's CPUs, so that both sides meet
    // the machine as it is at that moment.
    std::vector<double> cpus, bare;
    for (int k = 0; k < coldStarts(); ++k) {
      pinThisThread(run.cpus.server);
      bool up = p.start(ZURIREDU_PROGRAM, root, tessary::web::baseport::kDispatch);
      pinThisThread(run.cpus.client);
      if (up) p.cookie = adminSignIn(p.port, "bench_lists");
      if (p.cookie.empty()) break;
      ColdAnswer a = coldAnswer(p.pid(), p.port, listRequest(p, l));
      cold[li].status = a.status;
      cpus.push_back(a.cpu);
      pinThisThread(run.cpus.server);
      bareCpus(data + "/" + l.folder, bare);
      pinThisThread(run.cpus.client);
      p.stop();
    }
    cold[li].cpu = median(cpus);
    cold[li].bare = median(bare);
  }

  pinThisThread(run.cpus.server);
  started = p.start(ZURIREDU_PROGRAM, root, tessary::web::baseport::kDispatch);
  pinThisThread(run.cpus.client);
  if (started) p.cookie = adminSignIn(p.port, "bench_lists");
  if (p.cookie.empty()) {
    std::printf("bench_lists: the program did not start  MISSED\n");
    missed = true;
    return;
  }
  Nginx nginx;
  if (!nginx.start(root / "nginx", run.cpus.server, run.cpus.client, 4)) {
    std::printf("bench_lists: nginx did not start  MISSED\n");
    missed = true;
    return;
  }
  fs::path www = root / "nginx/www";
  auto servedAs = [&](const std::string& req, const std::string& file) { return tessary::bench::servedAs(p.port, req, www, file); };
  std::atomic<long> seq{0};
  const std::string N = std::to_string(n);
  std::vector<Pair> pairs;
  std::vector<std::string> reqs;
  for (const List& l : lists()) reqs.push_back(listRequest(p, l));
  // Warm: each list made once before the pairs (its cold making is measured above).
  for (const std::string& req : reqs) Conn(p.port).ask(req);
  for (size_t li = 0; li < lists().size(); ++li) {
    const List& l = lists()[li];
    const std::string& req = reqs[li];
    const std::string file = std::string(l.name + 5) + ".json";
    for (bool changed : {false, true}) {
      auto before = [&, changed] {
        if (changed) saveRecord(data, l, ++seq);
      };
      pairs.push_back({std::string(l.name) + " " + N + (changed ? " changed" : ""), "ours", "nginx",
                       [&, before] {
                         return drive(p.pid(), p.port, run.cpus, 1, run.secs, [&, before](int) {
                           before();
                           return req;
                         });
                       },
                       [&, before, file] {
                         std::string get = servedAs(req, file);
                         return drive(nginx.pid, nginx.port, run.cpus, 1, run.secs, [&, before, get](int) {
                           before();
                           return get;
                         });
                       }});
    }
  }
  auto res = runPairs(pairs, run.rounds);
  double rss = procMemory(p.pid(), "VmRSS"), anon = procMemory(p.pid(), "RssAnon");
  for (size_t li = 0; li < lists().size(); ++li) {
    const List& l = lists()[li];
    std::printf("cold first %s %s: %.2f ms CPU (median of %d programs started afresh); bare readdir+read %.2f ms CPU "
                "(median of %d, after each on its CPUs)\n",
                l.name, N.c_str(), cold[li].cpu * 1e3, coldStarts(), cold[li].bare * 1e3, 2 * coldStarts());
    if (cold[li].status != 200) {
      std::printf("cold %s answered %d  MISSED\n", l.name, cold[li].status);
      missed = true;
    } else if (chosen(pairs[2 * li])) {
      verdict("cold " + std::string(l.name) + " " + N + " CPU / bare reads", cold[li].bare > 0 ? cold[li].cpu / cold[li].bare : 0, 3);
    }
  }
  for (size_t i = 0; i < pairs.size(); ++i)
    if (!res[i].ours.empty()) verdict(pairs[i].name + " CPU / nginx", res[i].cpuRatio(), 3);
  std::printf("resident memory after the polls %.1f MB, of it the heap and stacks %.1f MB; the lists' records %.1f MB\n",
              rss / 1e6, anon / 1e6, dataBytes / 1e6);
  if (n >= 10000) verdict("memory " + N + " / the records' data", dataBytes > 0 ? rss / dataBytes : 0, 3);
  std::fflush(stdout);
  p.stop();
}

}  // namespace

int main() {
  RunSettings run = runSettings("bench_lists", "the dispatch program");
  for (int n : sizes()) runSize(n, run);
  return exitCode();
}
