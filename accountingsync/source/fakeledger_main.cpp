// Tessary_Accounting_Sync for the tests: its QuickBooks Online is the in-memory ledger, filled
// once from "fakeledger.json" in the home folder and kept for the life of the process, or, when that
// file names a "url", the ledger a test serves there (which outlives this process).
#include <filesystem>
#include <memory>
#include <mutex>

#include "accountingsync/source/fakeledger.h"
#include "accountingsync/source/fakeledger_served.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/startup.h"
#include "shared/platform/fileio.h"

using namespace tessary;
using namespace tessary::acctsync;

int main(int argc, char** argv) {
  setAcctOpener("qbo", [](const Config&) -> Result<std::unique_ptr<Acct>> {
    static std::once_flag once;
    static std::shared_ptr<FakeBook> book;
    static std::string url;
    std::call_once(once, [] {
      auto text = platform::readWholeFile(std::filesystem::path(homeDir()) / "fakeledger.json");
      auto script = text ? json::parse(*text) : Result<json::Value>(json::Value::newObject());
      json::Value s = script ? *script : json::Value::newObject();
      url = s.memberText("url");
      book = std::make_shared<FakeBook>(fakeBookFrom(s));
    });
    if (!url.empty()) return remoteLedger(url);
    return std::unique_ptr<Acct>(std::make_unique<FakeLedger>(book));
  });
  return run(argc, argv);
}
