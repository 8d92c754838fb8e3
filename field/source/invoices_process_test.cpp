// The invoice PDF routes of the running field program, a phone signed in, on the office's fixture
// data folder: the same drawing as the office's, JSON errors on the list, never a pay button.

#include <filesystem>

#include <gtest/gtest.h>

#include "field/source/feed.h"
#include "field/source/testsupport.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/operators/operators.h"
#include "shared/pdf/testsupport.h"
#include "tests/support/http.h"
#include "tests/support/program.h"

namespace tessary::field {
namespace {

namespace it = invoicepdf::testing;
namespace pt = pdf::testing;
using tessary::testing::Answer;

// The field program on the fixture folder, Ann signed in on a phone.
class FieldInvoices : public ::testing::Test {
 protected:
  // Everything the program reads, the operators and its settings, is on disk before it starts; the
  // sign-in comes last and needs it running.
  void SetUp() override {
    const std::filesystem::path root = tmp_.path();
    ASSERT_FALSE(root.empty());
    tessary::testing::prepareRoot(root);
    it::writeDataFolder(root / "data");
    operators::Operator ann;
    ann.id = "ann";
    ann.name = "Ann Lee";
    // The technician part doesn't exist until emplace() makes it, so this goes before the lines
    // that fill it.
    ann.rv.emplace();
    ann.rv->on = true;
    ann.rv->salt = "salt-ann";
    // The hash has to be made from the stored salt and from the same PIN the sign-in below sends,
    // or the login is refused.
    ann.rv->hash = operators::opHash("246810", ann.rv->salt);
    ann.rv->feat["accounting"] = true;  // she keeps the books: every order's invoice is hers to see
    operators::OpFile ops;
    ops.users.push_back(ann);
    it::writeFile(root / "data/zuriredu/operators.json", operators::encodeFile(ops));
    it::writeFile(root / "appdata/TessaryRovarin/field.json",
                  R"({"dataDir": ")" + (root / "data").string() + "\"}");
    field_ = std::make_unique<testing::FieldProgram>(
        FIELD_PROGRAM, root,
        tessary::testing::freePortAbove(testing::FieldProgram::kBasePort) - testing::FieldProgram::kBasePort,
        std::vector<std::string>{"--background"});
    ASSERT_TRUE(field_->waitReady());
    Answer in = tessary::testing::http(field_->port(), {.method = "POST",
                                                        .target = "/api/login",
                                                        .headers = {{"X-WDL", "1"}},
                                                        .body = R"({"tech":"ann lee","pin":"246810"})"});
    ASSERT_EQ(in.status, 200) << in.body;
    // Keeps only the name=value pair: "a=b; Path=/" becomes "a=b". The attributes after the first
    // semicolon aren't sent back.
    cookie_ = in.header("set-cookie").substr(0, in.header("set-cookie").find(';'));
  }
  Answer phone(const std::string& target) const {
    return tessary::testing::http(field_->port(), {.target = target, .headers = {{"Cookie", cookie_}}});
  }
  // Destroyed after the program, being declared before it.
  tessary::testing::TempDir tmp_;
  std::unique_ptr<testing::FieldProgram> field_;
  std::string cookie_;
};

TEST_F(FieldInvoices, PhonesGetTheInvoiceWithAttachmentsButNoPayButton) {
  // pay=1 asks for the pay button outright; the phone's request is still answered with a plain
  // invoice.
  Answer paid = phone("/api/invoice.pdf?id=wo-paid&pay=1");
  ASSERT_EQ(paid.status, 200) << paid.body;
  ASSERT_TRUE(pt::qpdfClean(paid.body));
  std::string text = it::words(paid.body);
  for (const char* want : {"PAID", "JOB SITE", "BILL TO"})
    EXPECT_NE(text.find(want), std::string::npos) << want;
  EXPECT_EQ(text.find("Due"), std::string::npos);

  Answer all = phone("/api/invoice.pdf?id=wo-open&att=all&download=1");
  ASSERT_EQ(all.status, 200) << all.body;
  EXPECT_EQ(all.header("content-disposition"), "attachment; filename=\"Invoice 25-1042.pdf\"");
  // Six pages in all, the invoice with the attachments that could be merged. The files that
  // couldn't be are named in the header checked next.
  EXPECT_EQ(it::pageTexts(all.body).size(), 6u);
  // The names are query-escaped and parted by commas: a blank becomes "+", the brackets "%28" and
  // "%29", so the second one reads "Floor plan (2).pdf". A comma inside a name can't be mistaken
  // for the separator.
  EXPECT_EQ(all.header("x-not-included"), "Scope+of+work.docx,Floor+plan+%282%29.pdf");

  Answer list = phone("/api/invoice/atts?id=wo-paid");
  ASSERT_EQ(list.status, 200);
  // An order without attachments gives an empty array, not null, so the phone can loop over it
  // unchecked.
  EXPECT_EQ(list.body, "{\"atts\":[]}\n");
  EXPECT_EQ(list.header("cache-control"), "no-store");
}

TEST_F(FieldInvoices, ErrorsOfThePdfAreTextAndOfTheListJSON) {
  // "ab" is too short for an id and gives 400, while "wo-none" is well formed but not on file and
  // gives 404. The same fault is plain text from the PDF route and an error object from the list.
  it::expectAnswers([&](const std::string& target) { return phone(target); },
                    {{"/api/invoice.pdf?id=ab", 400, "bad id\n"},
                     {"/api/invoice.pdf?id=wo-noinv", 404, "this work order has no invoice\n"},
                     {"/api/invoice.pdf?id=wo-none", 404, "404 page not found\n"},
                     {"/api/invoice/atts?id=ab", 400, "{\"error\":\"bad id\"}\n"},
                     {"/api/invoice/atts?id=wo-none", 404, "{\"error\":\"Work order not found.\"}\n"}});
  // Without the phone's sign-in nothing is served.
  Answer anon = tessary::testing::http(field_->port(), {.target = "/api/invoice.pdf?id=wo-open"});
  EXPECT_EQ(anon.status, 401) << anon.body;

  // Moved away under the running program, which notices on the next request. This stands at the
  // end because the folder isn't put back. The answer is 503 and not 401, so the sign-in outlives
  // the loss of the folder.
  std::filesystem::rename(tmp_.path() / "data", tmp_.path() / "away");
  Answer gone = phone("/api/invoice/atts?id=wo-open");
  EXPECT_EQ(gone.status, 503);
  EXPECT_EQ(it::parsed(gone.body)["error"].str(), kOfficeUnreachable);
  EXPECT_EQ(phone("/api/invoice.pdf?id=wo-open").body, std::string(kOfficeUnreachable) + "\n");
}

}  // namespace
}  // namespace tessary::field
