// The quote document the phone shows for signing, on the running field program over real HTTP:
// the refusals, the technician as sender, the customer on file, the print logo inline only under
// 3 MiB, and nothing written.

#include <filesystem>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/json/json.h"
#include "shared/operators/operators.h"
#include "shared/pdf/testsupport.h"
#include "shared/quotedoc/testquotes.h"
#include "shared/store/blobs.h"
#include "shared/store/records.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
namespace qt = quotedoc::testing;
using tessary::testing::Answer;
using tessary::testing::http;
using tessary::testing::writeFile;

// Starts the field program as a process on a temporary data folder and reads its answers over
// HTTP. SetUp writes the company, the system and quote Q-26-1042 to the store before the program
// starts, and signs the phone in last because doc() sends the cookie that sign-in returns. The
// tests fetch through doc() or html() and go straight to the store under data_ for what lies on
// disk. The limit here is 3 * 1024 * 1024 = 3145728 bytes.
constexpr std::size_t kThreeMiB = 3145728;

class QuoteDoc : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    tessary::testing::prepareRoot(root_);
    data_ = (root_ / "data").string();
    ASSERT_TRUE(store::Write(data_, store::Company, "company", qt::kProfile));
    ASSERT_TRUE(store::Write(data_, store::Systems, "sys-oak", qt::kSystem));
    ASSERT_TRUE(store::Write(data_, store::Quotes, "Q-26-1042", json::encode(qt::quote(""))));
    testing::writeAnnWithMail(root_ / "data");
    writeFile(root_ / "appdata/TessaryRovarin/field.json", R"({"dataDir": ")" + data_ + "\"}");
    // The program is given an offset and not a port, so the base is taken off again: a free port
    // at kBasePort + 3 is passed as 3.
    int offset = tessary::testing::freePortAbove(testing::FieldProgram::kBasePort, 10) - testing::FieldProgram::kBasePort;
    field_ = std::make_unique<testing::FieldProgram>(FIELD_PROGRAM, root_, offset, std::vector<std::string>{"--background"});
    ASSERT_TRUE(field_->waitReady());
    cookie_ = testing::phoneSignIn(field_->port(), "ann lee", "246810");
    ASSERT_FALSE(cookie_.empty());
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so field_ can still be null
    // here.
    if (field_) field_->stop();
  }
  // The query brings its own "?", and an empty one asks for the bare path. Without sign-in only
  // the cookie is left out.
  Answer doc(const std::string& query, bool signedIn = true) const {
    std::map<std::string, std::string> h{{"X-WDL", "1"}};
    if (signedIn) h["Cookie"] = cookie_;
    return http(field_->port(), {.target = "/api/quote/doc" + query, .headers = h});
  }
  static json::Value body(const Answer& a) { return json::parse(a.body).value_or(json::Value()); }
  // Uses EXPECT because GoogleTest's ASSERT macros need a function that returns void.
  std::string html() const {
    Answer a = doc("?id=Q-26-1042");
    EXPECT_EQ(a.status, 200) << a.body;
    return body(a)["html"].str();
  }

  // Declared first so that it is destroyed last, after the program that works inside it.
  tessary::testing::TempDir tmp_;
  fs::path root_;
  std::string data_;
  std::unique_ptr<testing::FieldProgram> field_;
  std::string cookie_;
};

TEST_F(QuoteDoc, RefusalsAndSignIn) {
  struct Case {
    std::string query;
    int status;
    std::string error;
  };
  // A malformed number is a 400 and a well-formed one that is missing a 404. With id given twice
  // the first counts: Q-26-9 isn't found although Q-26-1042 is on file.
  for (const Case& c : std::vector<Case>{{"", 400, "bad quote number"},
                                         {"?id=Q-x", 400, "bad quote number"},
                                         {"?id=../Q-26-1042", 400, "bad quote number"},
                                         {"?id=Q-26-9&id=Q-26-1042", 404, "Quote Q-26-9 wasn't found."},
                                         {"?id=Q-26-9", 404, "Quote Q-26-9 wasn't found."}}) {
    Answer a = doc(c.query);
    EXPECT_EQ(a.status, c.status) << c.query << " " << a.body;
    EXPECT_EQ(body(a)["error"].str(), c.error) << c.query;
  }
  EXPECT_EQ(doc("?id=Q-26-1042", false).status, 401) << "signed-in phones only";
}

TEST_F(QuoteDoc, TheDocumentCarriesTheTechnicianTheCustomerAndWritesNothing) {
  const std::string before = store::Get(data_, store::Quotes, "Q-26-1042").value_or("");
  std::string h = html();
  EXPECT_NE(h.find("Q-26-1042"), std::string::npos) << h;
  EXPECT_NE(h.find("ann@acme.test"), std::string::npos) << "the technician is the sender";
  EXPECT_EQ(h.find("office@acme.test"), std::string::npos);
  EXPECT_NE(h.find("North campus"), std::string::npos) << "the customer on file";
  EXPECT_NE(h.find("Rekey labor"), std::string::npos);
  EXPECT_EQ(h.find("<script"), std::string::npos);
  EXPECT_EQ(h.find("<img"), std::string::npos) << "no print logo";
  EXPECT_EQ(store::Get(data_, store::Quotes, "Q-26-1042").value_or(""), before);
}

TEST_F(QuoteDoc, ThePrintLogoGoesInlineOnlyUnderThreeMiB) {
  std::string jpeg = pdf::testing::makeJpeg(300, 100);
  struct Case {
    std::size_t size;
    bool shown;
  };
  for (const Case& c : std::vector<Case>{{jpeg.size(), true}, {kThreeMiB - 1, true}, {kThreeMiB, false}}) {
    // Zero bytes after the JPEG bring the file to the exact size while its head stays a JPEG: FF
    // D8 FF is "/9j/" in base64.
    std::string logo = jpeg + std::string(c.size - jpeg.size(), '\0');
    ASSERT_TRUE(store::PutBlob(data_, store::Company, "logo_print.jpg", logo));
    std::string h = html();
    EXPECT_EQ(h.find("src=\"data:image/jpeg;base64,/9j/") != std::string::npos, c.shown) << c.size;
  }
}

TEST_F(QuoteDoc, AnUnreachableDataFolderIsTold) {
  // Renamed only after SetUp has signed in, so the request has a session and fails on the folder
  // alone.
  fs::rename(data_, data_ + ".away");
  Answer a = doc("?id=Q-26-1042");
  EXPECT_EQ(a.status, 503) << a.body;
  EXPECT_EQ(body(a)["error"].str(), "The office's data folder can't be reached right now.");
}

}  // namespace
}  // namespace tessary::field
