// The product-document library served by the office and the field program as processes on one data
// folder: who an upload is recorded under, the phones' sign-in, and changes made from both at once.

#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "field/source/twoprograms.h"
#include "shared/json/json.h"
#include "tests/support/http.h"

namespace tessary::field {
namespace {

using tessary::testing::Answer;

json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }

std::vector<std::string> listed(const std::string& text) {
  std::vector<std::string> ids;
  const json::Value answer = parsed(text);
  for (const auto& d : answer["docs"].array()) ids.push_back(d["id"].str());
  return ids;
}

class ProdDocsProcessTest : public testing::TwoProgramsTest {};

TEST_F(ProdDocsProcessTest, OfficeAndPhonesShareOneLibrary) {
  testing::Office both;
  ASSERT_NO_FATAL_FAILURE(both.startDispatch(root_));
  ASSERT_NO_FATAL_FAILURE(both.startField(root_));
  tessary::testing::Program& office = *both.dispatch;
  const std::string operatorName = parsed(office.get("/api/me").body)["name"].str();
  ASSERT_FALSE(operatorName.empty());

  Answer up = office.send("POST", "/api/proddocs/up?name=Lever.pdf&note=lever&by=Mallory", "%PDF-1.4 lever");
  ASSERT_EQ(up.status, 200) << up.body;
  const std::string id = parsed(up.body)["doc"]["id"].str();
  EXPECT_EQ(parsed(up.body)["doc"]["by"].str(), operatorName) << "the signed-in operator, never the query's by";

  Answer fromPhone = both.phone("/api/proddocs/up?name=Hinge.txt&by=Mallory", "POST", "hinge sheet");
  ASSERT_EQ(fromPhone.status, 200) << fromPhone.body;
  EXPECT_EQ(parsed(fromPhone.body)["doc"]["by"].str(), "Ann Lee");
  const std::string fromPhoneID = parsed(fromPhone.body)["doc"]["id"].str();

  Answer list = both.phone("/api/proddocs");
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(parsed(list.body)["docs"].size(), 2u) << "the phones see the office's upload";
  Answer file = both.phone("/api/proddocs/file?id=" + id);
  EXPECT_EQ(file.body, "%PDF-1.4 lever");
  EXPECT_EQ(file.header("x-content-type-options"), "nosniff");

  Answer script = tessary::testing::http(both.field->port(), {.target = "/proddocs.js"});
  EXPECT_EQ(script.status, 200);
  EXPECT_NE(script.body.find("var PDOCS"), std::string::npos) << "the phones' app serves the library screen";

  for (const char* target : {"/api/proddocs", "/api/proddocs/file?id=x"}) {
    Answer anon = tessary::testing::http(both.field->port(), {.target = target});
    EXPECT_EQ(anon.status, 401) << target << " without a phone session";
  }

  // The whole largest file comes through the program's body limits; one byte more is refused and
  // nothing is stored.
  const std::string largest = "%PDF" + std::string(41943040 - 4, 'x');
  Answer big = office.send("POST", "/api/proddocs/up?name=Catalog.pdf", largest);
  ASSERT_EQ(big.status, 200) << big.body;
  EXPECT_EQ(parsed(big.body)["doc"]["size"].numberText(), "41943040");
  Answer over = both.phone("/api/proddocs/up?name=Bigger.pdf", "POST", largest + "y");
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(parsed(over.body)["error"].str(), "The file is empty or larger than 40 MB.");
  ASSERT_EQ(listed(office.get("/api/proddocs").body).size(), 3u);
  ASSERT_EQ(office.send("POST", "/api/proddocs/del", R"({"id":")" + parsed(big.body)["doc"]["id"].str() + R"("})").status,
            200);

  // A rename from the office and a hide from a phone at the same moment: both stay, round after
  // round (the same content uploaded again brings the document back on the list).
  for (int round = 0; round < 8; ++round) {
    const std::string name = "Round " + std::to_string(round);
    Answer renamed, hidden;
    std::thread a([&] {
      renamed = office.send("POST", "/api/proddocs/edit", R"({"id":")" + id + R"(","name":")" + name + R"(","note":"n"})");
    });
    std::thread b([&] { hidden = both.phone("/api/proddocs/del", "POST", R"({"id":")" + id + R"("})"); });
    a.join();
    b.join();
    ASSERT_EQ(renamed.status, 200) << renamed.body;
    ASSERT_EQ(hidden.status, 200) << hidden.body;
    EXPECT_EQ(listed(office.get("/api/proddocs").body), std::vector<std::string>{fromPhoneID}) << round;
    Answer doc = office.send("POST", "/api/proddocs/up?name=again.pdf", "%PDF-1.4 lever");
    ASSERT_EQ(doc.status, 200);
    EXPECT_EQ(parsed(doc.body)["doc"]["name"].str(), name + ".pdf") << round;
    EXPECT_EQ(listed(office.get("/api/proddocs").body).size(), 2u) << round;
  }
}

}  // namespace
}  // namespace tessary::field
