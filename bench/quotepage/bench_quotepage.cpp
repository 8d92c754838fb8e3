// The public quote page of the field program as a process: a customer's quote page and its PDF
// (a quote of 12 lines with the shop's print logo) against nginx serving the same bytes on the
// same CPUs, one keep-alive client each. The PDF is asked for once before the pairs (its first
// drawing), so the pair measures it as the customer's later looks get it. Target: the PDF's CPU
// per request 3x nginx's or less; a miss says MISSED and the bench exits non-zero. The page's own
// figures are shown beside it.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/program.h"
#include "shared/pdf/testsupport.h"

namespace {

using namespace tessary::bench;
namespace fs = std::filesystem;

// Builds a throwaway company folder with one quote, starts the field program on it and checks that
// the PDF arrives. The PDF and the page are then fetched through the program and saved under
// nginx's www folder, so both servers answer with equal bodies. The order matters: the records
// exist before the program starts, and the copies exist before the pairs run. The verdict rests on
// the CPU ratio of the PDF pair.
const std::string kQuote = "Q-26-1042";
// Goes into the record as respondKey and into the request path, so the two agree.
const std::string kKey = "K7f3q9ZrT2mWx8LpA4vN6bY1cH5dJ0eG";

// The sums are worked out by hand and must follow a change of the lines: 2 x 4500 = 9000 a line,
// 12 lines make 108000, 8.25% tax is 8910, the total 116910.
std::string quoteJSON() {
  std::string lines;
  for (int i = 0; i < 12; ++i)
    lines += std::string(i ? "," : "") + R"({"cat":"part","text":"Schlage L9050 mortise cylinder, keyed to the master )" +
             std::to_string(i) + R"(","no":"SC-)" + std::to_string(100 + i) + R"(","qty":2,"price":4500,"amount":9000})";
  // One piece uses the delimiter j because its text holds a bracket followed by a quote, after
  // "dispatch", which would end a plain raw string. The \n in the title stays two characters here
  // and becomes a line break when the JSON is read.
  return R"({"id":")" + kQuote + R"(","no":")" + kQuote +
         R"(","name":"Rekey the clinic","title":"Rekey all doors\nNew keys for staff","status":"sent",)"
         R"j("created":"2026-12-20T16:00:00Z","validUntil":"2099-12-31","createdBy":"Ann Lee (dispatch)",)j"
         R"("systemId":"sys-oak","cust":{"name":"Oak Clinic"},"lines":[)" +
         lines + R"(],"subtotal":108000,"taxable":true,"taxRate":0.0825,"tax":8910,"total":116910,)"
         R"("notes":"Work during office hours.","respondKey":")" + kKey + R"("})";
}

}  // namespace

int main() {
  RunSettings run = runSettings("bench_quotepage", "the field program");
  // The process id keeps two runs at the same time apart; the removal below clears what an earlier
  // run with the same id left.
  fs::path root = fs::temp_directory_path() / ("bench-quotepage-" + std::to_string(::getpid()));
  fs::remove_all(root);
  tessary::testing::prepareRoot(root);
  const std::string data = (root / "data").string();
  fs::create_directories(root / "appdata/TessaryRovarin");
  writeFile((root / "appdata/TessaryRovarin/field.json").string(),
            R"({"dataDir": ")" + data + R"(", "quoteLinks": {"on": true, "url": "https://quotes.shop.test/"}})");
  fs::create_directories(data + "/company");
  fs::create_directories(data + "/systems");
  fs::create_directories(data + "/zuriredu/quotes");
  writeFile(data + "/company/company.json",
            R"({"name":"Acme Lock & Key","addr1":"9 Key St","city":"Austin","state":"TX","zip":"78701",)"
            R"("phone":"555-0100","email":"office@acme.test","license":"B-1234"})");
  writeFile(data + "/company/logo_print.jpg", tessary::pdf::testing::makeJpeg(600, 200));
  writeFile(data + "/systems/sys-oak.json",
            R"({"id":"sys-oak","customer":"Oak Clinic","site":"North campus","sigCard":{"contact":{"name":"Dr. Gray",)"
            R"("addr1":"400 Oak Ave","city":"Austin","state":"TX","zip":"78702","phones":[{"num":"555-0400"}]}}})");
  writeFile(data + "/zuriredu/quotes/" + kQuote + ".json", quoteJSON());

  Running f;
  // A child process inherits the CPU affinity of the thread that starts it, so this thread sits on
  // the server's CPUs for the start and moves to the client's before it sends a request.
  pinThisThread(run.cpus.server);
  bool up = f.start(FIELD_PROGRAM, root, tessary::web::baseport::kField);
  pinThisThread(run.cpus.client);
  const uint16_t page = static_cast<uint16_t>(f.port + 5);
  const std::string path = "/q/" + kQuote + "/" + kKey;
  auto get = [&](const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; };
  Conn first(page);
  // The body is tested too, so an error page isn't taken for a PDF.
  if (!up || !first.ask(get(path + "/pdf")) || !first.body().starts_with("%PDF")) {
    std::printf("bench_quotepage: the quote's PDF was not drawn (%d)  MISSED\n", first.status());
    return 1;
  }
  Nginx nginx;
  if (!nginx.start(root / "nginx", run.cpus.server, run.cpus.client, 4)) {
    std::printf("bench_quotepage: nginx did not start  MISSED\n");
    return 1;
  }
  fs::path www = root / "nginx/www";
  // Saves the program's answer as a file for nginx and returns the request that fetches that copy.
  auto served = [&](const std::string& target, const std::string& file) {
    Conn c(page);
    c.ask(get(target));
    writeFile((www / file).string(), c.body());
    return get("/" + file);
  };
  const std::string pdfServed = served(path + "/pdf", "quote.pdf"), pageServed = served(path, "quote.html");
  std::printf("the PDF %.0f kB, the page %.0f kB\n", static_cast<double>(fs::file_size(www / "quote.pdf")) / 1e3,
              static_cast<double>(fs::file_size(www / "quote.html")) / 1e3);
  // The lambdas below hold these strings by reference, so they must live until runPairs returns.
  const std::string pdfReq = get(path + "/pdf"), pageReq = get(path);
  std::vector<Pair> pairs = {
      {"quote PDF after its drawing", "ours", "nginx",
       [&] { return drive(f.pid(), page, run.cpus, 1, run.secs, [&](int) { return pdfReq; }); },
       [&] { return drive(nginx.pid, nginx.port, run.cpus, 1, run.secs, [&](int) { return pdfServed; }); }},
      {"quote page", "ours", "nginx",
       [&] { return drive(f.pid(), page, run.cpus, 1, run.secs, [&](int) { return pageReq; }); },
       [&] { return drive(nginx.pid, nginx.port, run.cpus, 1, run.secs, [&](int) { return pageServed; }); }},
  };
  // Results are read by position: 0 is the PDF, 1 the page. A pair without samples gives no ratio.
  auto res = runPairs(pairs, run.rounds);
  if (!res[0].ours.empty()) verdict("quote PDF CPU / nginx", res[0].cpuRatio(), 3);
  if (!res[1].ours.empty())
    std::printf("quote page CPU / nginx: %.2fx (shown, no target of its own)\n", res[1].cpuRatio());
  f.stop();
  fs::remove_all(root);
  return exitCode();
}
