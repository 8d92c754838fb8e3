// The key types and prices through the running key shop program on the dispatch program's price
// list, the typed-name lists it hands out, and the two programs saving the price list at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "masterkey/source/keytypes_rounds.h"
#include "masterkey/source/testsupport.h"
#include "shared/json/json.h"
#include "shared/store/moved.h"
#include "shared/web/baseports.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::masterkey {
namespace {

namespace fs = std::filesystem;
namespace zt = tessary::testing;

// Text that doesn't parse gives null, so a bad answer shows up in the expectations that follow.
json::Value parsed(const std::string& s) { return json::parse(s).value_or(json::Value()); }

// Gives a test its own temporary folder and its own running key shop. No price list exists at the
// start; a test writes one or lets the first added key type make it.
class KeyTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is set up before the program starts on it.
    testing::prepareShopRoot(root_);
    shop_ = std::make_unique<testing::Bitwell>(root_, zt::freePortAbove(testing::kShopPort));
    ASSERT_TRUE(shop_->waitReady());
  }
  fs::path file() const { return root_ / "data/zuriredu/parts.json"; }
  zt::Answer put(const std::string& body) const { return shop_->send("PUT", "/api/keytypes", body); }
  // Reads the file from disk and not through the program, so a test can hold the answer against
  // what was really saved.
  json::Value stored() const { return parsed(zt::readFile(file())); }

  // The order of these members matters: root_ takes its path from tmp_, and members are destroyed
  // in reverse, so the program object goes before the folder it works in.
  zt::TempDir tmp_;
  fs::path root_ = tmp_.path();
  std::unique_ptr<testing::Bitwell> shop_;
};

// One running story: the steps build on the file the earlier ones left, so moving a block changes
// what the later ones find.
TEST_F(KeyTypes, AddSetAndRefuse) {
  auto none = shop_->get("/api/keytypes");
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.header("cache-control"), "no-store");
  // Compares the exact bytes, the closing line break included. An empty revision means there is no
  // price list yet.
  EXPECT_EQ(none.body, "{\"keyTypes\":[],\"defaultKeyType\":\"\",\"rev\":\"\"}\n");

  // The first key type makes the file and becomes the default.
  auto first = put(R"({"add":{"name":" Standard ","price":450},"id":"x","price":7})");
  // The body also carries an id and a price of 7. They must be ignored beside "add", so the stored
  // price is 450, and the name loses its outer blanks.
  ASSERT_EQ(first.status, 200) << first.body;
  json::Value f = stored();
  EXPECT_TRUE(f["parts"].isArray() && f["parts"].array().empty());
  EXPECT_TRUE(f["hidden"].isArray() && f["hidden"].array().empty());
  ASSERT_EQ(f["keyTypes"].array().size(), 1u);
  json::Value std0 = f["keyTypes"].at(0);
  std::string id = std0["id"].str();
  // The id is made from the clock, so only its prefix and a least length can be tested.
  EXPECT_TRUE(id.starts_with("kt") && id.size() > 10) << id;
  EXPECT_EQ(std0["name"].str(), "Standard");
  EXPECT_EQ(std0["price"].numberText(), "450");
  EXPECT_EQ(std0["desc"].str(), "");
  EXPECT_EQ(std0["priceBy"].str(), std0["by"].str());
  EXPECT_TRUE(std0["by"].str().starts_with("Key shop")) << std0["by"].str();
  // Holds because a single moment is taken for the whole save.
  EXPECT_EQ(std0["priceAt"].str(), std0["added"].str());
  EXPECT_EQ(f["defaultKeyType"].str(), id);
  // Sorted members, one blank per level.
  EXPECT_TRUE(zt::readFile(file()).starts_with("{\n \"defaultKeyType\"")) << zt::readFile(file());
  // A PUT answers the same revision as the GET after it, so a client can go on from the answer
  // without reading again.
  json::Value answer = parsed(first.body);
  EXPECT_EQ(answer["rev"].str(), parsed(shop_->get("/api/keytypes").body)["rev"].str());
  EXPECT_FALSE(answer["rev"].str().empty());
  // Comparing the whole entry also proves that "added" and "by", which the file has, are left out
  // of the answer.
  EXPECT_EQ(json::encode(answer["keyTypes"].at(0)),
            json::encode(parsed(R"({"desc":"","id":")" + id + R"(","name":"Standard","price":450,"priceAt":")" +
                                std0["priceAt"].str() + R"(","priceBy":")" + std0["priceBy"].str() + "\"}")));

  // Added without a price: null and never stamped; the default stays.
  ASSERT_EQ(put(R"({"add":{"name":"Restricted"}})").status, 200);
  json::Value r = stored()["keyTypes"].at(1);
  EXPECT_TRUE(r["price"].isNull());
  // A null pointer means the member is absent, which is stricter than a stored null.
  EXPECT_EQ(r.find("priceAt"), nullptr);
  EXPECT_EQ(r.find("priceBy"), nullptr);
  EXPECT_EQ(stored()["defaultKeyType"].str(), id);

  struct Refusal {
    const char* body;
    int status;
    const char* text;
  };
  // The key type without a price is the one whose price is set and cleared further down.
  const std::string rid = r["id"].str();
  // Each row is refused for a single reason. "standard " differs from the stored name only in case
  // and a blank, 100000001 is one cent over the limit, and 1e2 equals 100 but is refused for its
  // exponent. A price without an id is answered like an unknown id.
  const Refusal refusals[] = {
      {R"({"add":{"name":"standard "}})", 409, "\"standard\" is already on the list."},
      {R"({"add":{"name":"   "}})", 400, "Type a name for the key type."},
      {R"({"add":{"name":"Big","price":12.5}})", 400, "Check the price."},
      {R"({"add":{"name":"Big","price":"450"}})", 400, "Check the price."},
      {R"({"add":{"name":"Big","price":-1}})", 400, "Check the price."},
      {R"({"add":{"name":"Big","price":100000001}})", 400, "Check the price."},
      {R"({"add":{"name":"Big","price":1e2}})", 400, "Check the price."},
      {R"({"id":"kt0","price":5})", 404, "That key type was removed in Tessary Zuriredu."},
      {R"({"price":5})", 404, "That key type was removed in Tessary Zuriredu."},
      {R"({"id":")", 400, "invalid data"},
      {R"([1])", 400, "invalid data"},
  };
  // Taken once before the refusals and compared after the last, so a refusal that wrote anything
  // is caught.
  std::string before = zt::readFile(file());
  for (const auto& c : refusals) {
    auto a = put(c.body);
    EXPECT_EQ(a.status, c.status) << c.body;
    // The line break is added when the plain-text error is sent; it isn't part of the sentence.
    EXPECT_EQ(a.body, std::string(c.text) + "\n") << c.body;
    EXPECT_EQ(a.header("content-type").substr(0, 10), "text/plain") << c.body;
  }
  // The padding alone is 71,680 bytes against a limit of 65,536. The JSON and the name are good,
  // so only the size can be the reason for the refusal.
  std::string big = R"({"add":{"name":"Big"},"pad":")" + std::string(70 << 10, 'x') + "\"}";
  EXPECT_EQ(put(big).status, 400);
  EXPECT_EQ(shop_->send("POST", "/api/keytypes", "{}").status, 405);
  EXPECT_EQ(zt::readFile(file()), before) << "a refusal changed the file";

  // The limits are taken; null and absent both clear and stamp.
  for (const char* price : {"0", "100000000"}) {
    // Zero is a price of its own and is stored as 0; it doesn't clear the price.
    ASSERT_EQ(put(R"({"id":")" + rid + R"(","price":)" + price + "}").status, 200) << price;
    EXPECT_EQ(stored()["keyTypes"].at(1)["price"].numberText(), price);
  }
  // Both bodies mean no price: the first sends null, the second leaves the member out.
  for (const std::string& body : {R"({"id":")" + rid + R"(","price":null})", R"({"id":")" + rid + "\"}"}) {
    // The stamp is rubbed out first, so the clearing must write it again.
    json::Value cleared = parsed(zt::readFile(file()));
    // Index 1 is the key type named by rid. With its stamp emptied, a time found after the save
    // can only come from that save.
    cleared.find("keyTypes")->array()[1].set("priceAt", "");
    zt::writeFile(file(), json::encode(cleared));
    ASSERT_EQ(put(body).status, 200) << body;
    json::Value k = stored()["keyTypes"].at(1);
    EXPECT_TRUE(k["price"].isNull()) << body;
    EXPECT_FALSE(k["priceAt"].str().empty()) << body;
    EXPECT_TRUE(k["priceBy"].str().starts_with("Key shop")) << body;
  }
}

// What the key shop doesn't know of the file and its key types, and the digits of untouched
// numbers, come back as they were; the dispatch program's key type keeps its part number.
TEST_F(KeyTypes, UnknownMembersAndDigitsSurvive) {
  // 4.50, 1E2 and 2.50 would change their digits if they went through a floating-point number.
  // "junk" is an entry that isn't an object, and the default is a number instead of a text.
  zt::writeFile(file(), R"({"parts":[{"id":"p1","name":"Strike","price":4.50}],"hidden":["x"],"markup":1E2,
    "keyTypes":[{"id":"abc123","name":"High security","no":"HS-9","price":1250,"weight":2.50},"junk"],
    "defaultKeyType":7})");
  auto got = parsed(shop_->get("/api/keytypes").body);
  EXPECT_EQ(got["defaultKeyType"].str(), "7");
  // The text entry is left out of the answer, though the save below must keep it in the file.
  ASSERT_EQ(got["keyTypes"].array().size(), 1u);
  EXPECT_TRUE(got["keyTypes"].at(0)["desc"].isNull());
  EXPECT_TRUE(got["keyTypes"].at(0)["priceAt"].isNull());

  ASSERT_EQ(put(R"({"id":"abc123","price":1300})").status, 200);
  std::string s = zt::readFile(file());
  // Searches the raw text, because the digits as written are what counts: 4.5 and 4.50 are the
  // same number once compared by value.
  for (const char* kept : {"4.50", "1E2", "2.50", "\"HS-9\"", "\"junk\"", "\"defaultKeyType\": 7"})
    EXPECT_NE(s.find(kept), std::string::npos) << kept << " lost:\n" << s;
  EXPECT_EQ(stored()["keyTypes"].at(0)["price"].numberText(), "1300");
  // The default is there (as a number): an added key type doesn't take it.
  ASSERT_EQ(put(R"({"add":{"name":"Blank"}})").status, 200);
  EXPECT_EQ(stored()["defaultKeyType"].numberText(), "7");
}

TEST_F(KeyTypes, AFileThatDoesntDecodeIsKept) {
  // The first text is cut short; the second is good JSON but an array. Both must be refused with
  // the bytes left alone.
  for (const char* bytes : {"{\"keyTypes\":[", "[1,2]"}) {
    zt::writeFile(file(), bytes);
    auto a = put(R"({"add":{"name":"Standard","price":450}})");
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(a.body, "Tessary Zuriredu's price list could not be read - try again.\n");
    EXPECT_EQ(zt::readFile(file()), bytes);
    // Reading is more lenient than saving: the same file gives an empty list with no error.
    EXPECT_EQ(parsed(shop_->get("/api/keytypes").body)["keyTypes"].array().size(), 0u);
  }
}

TEST(KeyTypesUnreachable, GetIsEmptyAndPutRefused) {
  zt::TempDir tmp;
  fs::path root = tmp.path();
  testing::prepareShopRoot(root);
  // A good price list is in place, so the refusal can't come from a missing or broken file.
  zt::writeFile(root / "data/zuriredu/parts.json", R"({"keyTypes":[{"id":"a","name":"A"}]})");
  store::MovedMarker m{.server = "SHOP-SERVER", .shop = "Acme", .at = "2025-05-01T10:00:00Z"};
  // This marker makes the data folder count as out of reach, although its files are still there to
  // read.
  std::ofstream(root / "data/tessary-moved.json") << store::EncodeMovedMarker(m);
  testing::Bitwell shop(root, zt::freePortAbove(testing::kShopPort));
  ASSERT_TRUE(shop.waitReady());
  auto a = shop.send("PUT", "/api/keytypes", R"({"add":{"name":"B"}})");
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(a.body, "The data folder can't be reached.\n");
  EXPECT_EQ(zt::readFile(root / "data/zuriredu/parts.json"), R"({"keyTypes":[{"id":"a","name":"A"}]})");
}

// The typed-name lists: only the four lists of the remembered-names file, for any method, and
// empty lists for a file that is missing or doesn't decode.
TEST_F(KeyTypes, FieldPartsGivesTheFourListsAndNeverFails) {
  const fs::path tasks = root_ / "data/rovarin/tasks.json";
  struct Case {
    const char* file;  // nullptr: no file
    const char* want;
  };
  const char* empty = R"({"key":[],"labor":[],"parts":[],"service":[]})";
  // The case without a file must come first, since later cases leave theirs behind. A plain array
  // under "custom" counts as labor, with its order and its duplicate kept. In the object form
  // "part" is answered as "parts", and the unknown "other" is dropped.
  const Case cases[] = {
      {nullptr, empty},
      {"{broken", empty},
      {R"({"custom":["Rekey B","Rekey A","Rekey A"],"updated":"x"})",
       R"({"key":[],"labor":["Rekey B","Rekey A","Rekey A"],"parts":[],"service":[]})"},
      {R"({"custom":{"part":["Hinge"],"labor":["Oil"],"service":["Trip"],"key":["Blank"],"other":["z"]}})",
       R"({"key":["Blank"],"labor":["Oil"],"parts":["Hinge"],"service":["Trip"]})"},
  };
  for (const auto& c : cases) {
    if (c.file) zt::writeFile(tasks, c.file);
    for (const char* method : {"GET", "POST", "DELETE"}) {
      auto a = shop_->send(method, "/api/fieldparts", "{}");
      EXPECT_EQ(a.status, 200) << method << " " << (c.file ? c.file : "no file");
      // Parsing and encoding both sides takes spacing out of the comparison.
      EXPECT_EQ(json::encode(parsed(a.body)), json::encode(parsed(c.want))) << method << " " << (c.file ? c.file : "");
    }
  }
}

// The two programs saving the price list at the same moments on a folder on disk.
TEST(KeyTypesTwoPrograms, PriceSavesAtTheSameMomentLoseNothing) {
  zt::TempDir tmp;
  fs::path root = tmp.path();
  zt::prepareRoot(root);
  testing::prepareShopRoot(root);
  testing::Bitwell shop(root, zt::freePortAbove(testing::kShopPort));
  // Program takes an offset from its base port, not a port number, hence the subtraction.
  zt::Program office(root, zt::freePortAbove(web::baseport::kDispatch, 3) - web::baseport::kDispatch, {},
                     DISPATCH_PROGRAM);
  ASSERT_TRUE(office.waitReady());
  // The shared rounds don't sign in themselves, so the office must be signed in before they start.
  ASSERT_TRUE(office.signIn());
  ASSERT_TRUE(shop.waitReady());
  testing::priceSavesFromTwoPrograms(shop, office);
}

}  // namespace
}  // namespace tessary::masterkey
