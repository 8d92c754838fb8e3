// Purchase orders and vendors through the running dispatch program: who acts comes from the
// session, the answers' forms, and the vendors file's revision test and member types.

#include <gtest/gtest.h>

#include <filesystem>

#include "shared/json/json.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

class PORoutes : public SignedInTest {};

TEST_F(PORoutes, SaveAnswersAndActingName) {
  // The name in "by" is bait: createdBy must come from the session and must not contain it.
  auto made = post("/api/po", R"({"by":"Mallory","lines":[{"text":"Strike","qty":1}]})");
  ASSERT_EQ(made.status, 200) << made.body;
  json::Value a = parsed(made.body);
  ASSERT_EQ(a["pos"].size(), 1u);
  const json::Value& po = a["pos"].at(0);
  EXPECT_TRUE(po.memberText("createdBy").ends_with(" (dispatch)")) << po.memberText("createdBy");
  EXPECT_EQ(po.memberText("createdBy").find("Mallory"), std::string::npos);
  EXPECT_EQ(po.memberText("from"), "zuriredu");
  // The save's rev must equal the posRev that /api/revs reports, so a page that has just saved
  // already holds the current revision.
  EXPECT_EQ(a["rev"].str(), parsed(program_->get("/api/revs").body)["posRev"].str());

  // The base doesn't match the saved order, so the change is refused and the answer brings the
  // current copy. Its unchanged "updated" shows that the refused save wrote nothing.
  auto stale = post("/api/po", R"({"id":")" + po.memberText("id") + R"(","base":"old","lines":[{"text":"X","qty":1}]})");
  EXPECT_EQ(stale.status, 409);
  json::Value s = parsed(stale.body);
  EXPECT_EQ(s["error"].str(),
            "This purchase order was changed on another computer or phone while you had it open. The newest copy is "
            "shown - make your change again.");
  EXPECT_EQ(s["pos"].at(0).memberText("updated"), po.memberText("updated"));

  // A quantity of 0 is refused, and the message names the line by its text.
  auto refused = post("/api/po", R"({"lines":[{"text":"Strike","qty":0}]})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(parsed(refused.body)["error"].str(), "Check the quantity on \"Strike\".");
  // This body breaks off in the middle of the JSON, so it gets the general sentence instead of one
  // about a line.
  auto garbled = post("/api/po", R"({"lines":)");
  EXPECT_EQ(garbled.status, 400);
  EXPECT_EQ(parsed(garbled.body)["error"].str(), "The purchase order didn't come through - try again.");
  EXPECT_EQ(program_->get("/api/po").status, 405);
}

// A PO whose file is torn answers 409 and stays as it is; one that isn't there is 404.
TEST_F(PORoutes, SaveOfAPOThatCantBeRead) {
  const fs::path file = data() / "zuriredu/pos/PO-26-1000.json";
  // The text stops inside a member name, so the file doesn't parse although its id and status are
  // still there to see.
  const std::string torn = R"({"id":"PO-26-1000","no":"26-1000","status":"ordered","vendorName":"Acme","lines":[{"te)";
  writeFile(file, torn);
  // The shared tail of both requests starts with the quote that closes the id, so only the id in
  // front of it differs.
  const std::string body = R"(","base":"","status":"received","lines":[{"text":"Strike","qty":1}]})";
  auto a = post("/api/po", R"({"id":"PO-26-1000)" + body);
  EXPECT_EQ(a.status, 409) << a.body;
  EXPECT_EQ(parsed(a.body)["error"].str(), "Purchase order PO-26-1000 can't be read, so nothing was changed.");
  EXPECT_EQ(readFile(file), torn);
  auto missing = post("/api/po", R"({"id":"PO-26-1001)" + body);
  EXPECT_EQ(missing.status, 404) << missing.body;
  EXPECT_EQ(parsed(missing.body)["error"].str(), "Purchase order PO-26-1001 was not found.");
  // A save that names an unknown id must not create the order.
  EXPECT_FALSE(fs::exists(data() / "zuriredu/pos/PO-26-1001.json"));
}

TEST_F(PORoutes, PurchaseOrderPDF) {
  // The file is written straight into the folder, so the id and the contents are known without a
  // save.
  writeFile(data() / "zuriredu/pos/PO-25-1001.json",
            R"({"id":"PO-25-1001","status":"ordered","created":"2025-03-05T15:00:00.000Z","lines":[{"text":"Strike","qty":2}]})");
  auto a = program_->get("/api/po.pdf?id=PO-25-1001&download=1");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.header("content-type"), "application/pdf");
  EXPECT_EQ(a.header("content-disposition"), R"(attachment; filename="PO-25-1001.pdf")");
  EXPECT_EQ(a.header("cache-control"), "no-store");
  EXPECT_TRUE(a.body.starts_with("%PDF-"));
  EXPECT_EQ(program_->get("/api/po.pdf?id=PO-25-1001").header("content-disposition"),
            R"(inline; filename="PO-25-1001.pdf")");

  // Both ends of a byte range count, so 0-99 is 100 bytes. The request is put together here
  // because it needs its own Range header next to the session.
  auto part = http(program_->port(), program_->withSession({.target = "/api/po.pdf?id=PO-25-1001",
                                                            .headers = {{"Range", "bytes=0-99"}}}));
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body.size(), 100u);
  EXPECT_TRUE(part.header("content-range").starts_with("bytes 0-99/")) << part.header("content-range");

  // The capitals are part of the id's form: a lower-case one is a bad id (400), not a missing
  // order (404).
  EXPECT_EQ(program_->get("/api/po.pdf?id=po-25-1001").status, 400);

  // Only a PO that isn't there is 404; one there that doesn't decode is said to be unreadable.
  writeFile(data() / "zuriredu/pos/PO-25-1003.json", R"({"id":"PO-25-1003","status":"ordered","lines":[{"text":"Stri)");
  // This one is valid JSON but a list where an object is needed, while 1003 breaks off early; both
  // count as unreadable.
  writeFile(data() / "zuriredu/pos/PO-25-1004.json", R"([{"id":"PO-25-1004"}])");
  struct Case {
    std::string id;
    int status;
    std::string body;
  } cases[] = {
      {"PO-25-1002", 404, "404 page not found\n"},
      {"PO-25-1003", 409, "Purchase order PO-25-1003 can't be read, so nothing was changed.\n"},
      {"PO-25-1004", 409, "Purchase order PO-25-1004 can't be read, so nothing was changed.\n"},
  };
  for (const auto& c : cases) {
    auto got = program_->get("/api/po.pdf?id=" + c.id);
    EXPECT_EQ(got.status, c.status) << c.id;
    EXPECT_EQ(got.body, c.body) << c.id;
  }
}

// The steps build on each other: the first save's revision is needed by the refusals after it, and
// the file it leaves is then replaced by a torn one.
TEST_F(PORoutes, VendorsFile) {
  const fs::path file = data() / "zuriredu/vendors.json";
  // With no file yet the revision is empty, and the first save has to send that empty revision
  // back.
  EXPECT_EQ(parsed(program_->get("/api/vendors").body)["rev"].str(), "");
  auto put = program_->send("PUT", "/api/vendors",
                            R"({"rev":"","data":{"vendors":[{"id":"v1","name":"Acme","terms":"net30","payUrl":"https://a.b"}],"part":{"p1":"v1"},"by":"Mallory","updated":"t"}})");
  ASSERT_EQ(put.status, 200) << put.body;
  std::string rev = parsed(put.body)["rev"].str();
  // The part of the revision before the first dot is the file's size in bytes, so a file of 180
  // bytes has a revision starting with 180.
  EXPECT_EQ(rev.substr(0, rev.find('.')), std::to_string(fs::file_size(file)));
  json::Value stored = parsed(readFile(file));
  EXPECT_EQ(stored["vendors"].at(0).memberText("terms"), "net30");
  EXPECT_FALSE(stored.memberText("by").empty());
  EXPECT_NE(stored.memberText("by"), "Mallory");

  // Each body has one member of the wrong type: a number inside "key", a number inside "part", an
  // object for "vendors". The first is only a beginning, completed in the loop with the current
  // revision. The other two send a revision that isn't current and still get 400, not 409, so the
  // types are tested first.
  for (const char* bad : {R"({"rev":")", R"({"rev":"x","data":{"part":{"p1":5}}})", R"({"rev":"x","data":{"vendors":{}}})"}) {
    std::string body = bad;
    if (body == R"({"rev":")") body += rev + R"(","data":{"key":{"k":1}}})";
    auto r = program_->send("PUT", "/api/vendors", body);
    EXPECT_EQ(r.status, 400) << body;
  }
  // The empty revision was right only while there was no file. The refusal carries the current
  // revision and data, and p1 still being v1 shows that the bad saves changed nothing.
  auto stale = program_->send("PUT", "/api/vendors", R"({"rev":"","data":{}})");
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(parsed(stale.body)["rev"].str(), rev);
  EXPECT_EQ(parsed(stale.body)["data"]["part"].memberText("p1"), "v1");

  writeFile(file, R"({"vendors":[)");
  // The revision is fetched again after the file is torn, so the save passes the revision test and
  // fails on reading the file: 500, not 409.
  auto over = program_->send("PUT", "/api/vendors", R"({"rev":")" + parsed(program_->get("/api/vendors").body)["rev"].str() + R"(","data":{}})");
  EXPECT_EQ(over.status, 500);
  EXPECT_EQ(parsed(over.body)["error"].str(), "The vendors file couldn't be read - nothing was changed.");
  // The torn text must stay as it was, not be replaced by the empty data just sent.
  EXPECT_EQ(readFile(file), R"({"vendors":[)");
}

}  // namespace
}  // namespace tessary::zuriredu::testing
