// The key shop as a process: taught layouts saved through the front and the desk app's client, and
// the key-sheet reader's files as served.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "masterkey/source/testsupport.h"
#include "tests/support/http.h"

namespace tessary::masterkey {
namespace {

namespace fs = std::filesystem;
namespace zt = tessary::testing;

constexpr int kBase = testing::kShopPort;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Shop {
  explicit Shop(const std::string& name)
      : root(fs::temp_directory_path() / ("bitwell-scan-" + name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(root);
    testing::prepareShopRoot(root);
    program = std::make_unique<testing::Bitwell>(root, zt::freePortAbove(kBase));
    port = program->port();
  }
  ~Shop() {
    program.reset();
    fs::remove_all(root);
  }
  bool ready() { return program->waitReady(); }
  fs::path root;
  int port;
  std::unique_ptr<testing::Bitwell> program;
};

// Runs a node script with the key-sheet reader loaded as KeyScan; gives its output.
std::string node(const std::string& script) {
  std::string file = (fs::temp_directory_path() / ("keyscan-" + std::to_string(::getpid()) + ".js")).string();
  // The kit first, as the page loads it.
  std::ofstream(file) << "Object.assign(globalThis, require(\"" << KIT_JS << "\"));\n"
                      << "const KeyScan = require(" << '"' << KEYSCAN_JS << '"' << ");\n" << script;
  std::string out;
  FILE* p = ::popen(("node " + file + " 2>&1").c_str(), "r");
  if (!p) return "no node";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  fs::remove(file);
  return out;
}

TEST(ScanLayoutsProcess, SavedThroughTheFrontAndKeptAcrossWindows) {
  Shop shop("save");
  ASSERT_TRUE(shop.ready());
  auto layouts = shop.root / "data/scanlayouts.json";
  auto noHeader = zt::http(shop.port, {.method = "PUT", .target = "/api/scanlayouts", .body = "[]"});
  EXPECT_EQ(noHeader.status, 403);
  EXPECT_FALSE(fs::exists(layouts));
  auto empty = zt::http(shop.port, {.target = "/api/scanlayouts"});
  EXPECT_EQ(empty.body, "[]");
  EXPECT_EQ(empty.header("content-type"), "application/json");

  // Two windows opened on the same list: each save reads the list again and applies only its own
  // change, so neither layout is lost; a name saved again in other letter case replaces its layout.
  std::string base = "http://127.0.0.1:" + std::to_string(shop.port);
  std::string out =
      node("const base = '" + base +
           "';\n"
           "(async () => {\n"
           "  const a = await KeyScan.loadLayouts(base), b = await KeyScan.loadLayouts(base);\n"
           "  const r1 = await KeyScan.saveLayouts({ put: { id: 'a1', name: 'Old printout' } }, base);\n"
           "  const r2 = await KeyScan.saveLayouts({ put: { id: 'b1', name: 'Medeco list' } }, base);\n"
           "  const r3 = await KeyScan.saveLayouts({ put: { id: 'a2', name: ' old PRINTOUT ' } }, base);\n"
           "  const r4 = await KeyScan.saveLayouts({ remove: 'b1' }, base);\n"
           "  console.log(JSON.stringify([a.length, b.length, r1.ok, r2.ok, r3.list.map((l) => l.id), "
           "r4.list.map((l) => l.id)]));\n"
           "  console.log(JSON.stringify(await KeyScan.loadLayouts(base)));\n"
           "})();\n");
  EXPECT_EQ(out,
            "[0,0,true,true,[\"b1\",\"a2\"],[\"a2\"]]\n"
            "[{\"id\":\"a2\",\"name\":\" old PRINTOUT \"}]\n");
  EXPECT_EQ(slurp(layouts), R"([{"id":"a2","name":" old PRINTOUT "}])");

  // A refused save reports the answer's text; an unreachable server means no layouts.
  fs::remove_all(shop.root / "data");
  out = node(
      "(async () => {\n"
      "  console.log(JSON.stringify(await KeyScan.saveLayouts({ put: { id: 'c', name: 'C' } }, '" +
      base +
      "')));\n"
      "  console.log(JSON.stringify(await KeyScan.loadLayouts('http://127.0.0.1:1')));\n"
      "})();\n");
  EXPECT_EQ(out, "{\"ok\":false,\"error\":\"The data folder can't be reached right now.\"}\n[]\n");
}

TEST(ScanLayoutsProcess, ReaderFilesAreServedAsTheyAre) {
  Shop shop("files");
  ASSERT_TRUE(shop.ready());
  auto data =
      zt::http(shop.port, {.target = "/ocr/eng.traineddata.gz", .headers = {{"Accept-Encoding", "gzip"}}});
  ASSERT_EQ(data.status, 200);
  EXPECT_EQ(data.header("content-encoding"), "") << "the page unpacks the data itself";
  EXPECT_EQ(data.body,
            slurp(fs::path(NODE_MODULES) / "@tesseract.js-data/eng/4.0.0_best_int/eng.traineddata.gz"));
  for (const char* path : {"/keyscan.js", "/ocr/tesseract.min.js", "/ocr/worker.min.js",
                           "/ocr/tesseract-core-lstm.wasm.js", "/ocr/tesseract-core-simd-lstm.wasm.js",
                           "/ocr/pdf.min.js", "/ocr/pdf.worker.min.js", "/ocr/pdfjs-LICENSE.txt"}) {
    EXPECT_EQ(zt::http(shop.port, {.target = path}).status, 200) << path;
  }
  EXPECT_NE(zt::http(shop.port, {.target = "/keyscan.js"}).body.find("var KeyScan"), std::string::npos);
}

}  // namespace
}  // namespace tessary::masterkey
