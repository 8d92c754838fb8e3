// A service request sent through the portal as a process, read back by the dispatch program as a
// process on the same data folder: the new order on its board and the picture in its photo list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "portal/source/testsupport.h"
#include "shared/json/json.h"
#include "shared/web/baseports.h"

namespace tessary::portal::testing {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefgh";
// The length is given because the literal contains zero bytes; without it the string would end
// after the first four.
const std::string kJpeg = std::string("\xff\xd8\xff\xe0\0\x10JFIF\0", 11) + std::string(40, 'j');

TEST(PortalRequests, TheOfficeReadsTheNewOrderAndItsPicture) {
  // The process id keeps runs side by side apart; the folder is cleared first in case an earlier
  // process with the same id left one.
  fs::path root = fs::temp_directory_path() / ("portal-req-" + std::to_string(::getpid()));
  fs::remove_all(root);
  prepareRoot(root);
  // The office starts first on the new data folder, as a shop's would.
  fs::remove_all(root / "data");
  fs::create_directories(root / "data");
  fs::create_directories(root / "appdata/TessaryZuriredu");
  // Points the dispatch program at the data folder, so it must be written before that program
  // starts.
  std::ofstream(root / "appdata/TessaryZuriredu/settings.json") << "{\"dataDir\": \"" << (root / "data").string() << "\"}";
  int offset = tessary::testing::freeOffset(web::baseport::kDispatch, 3);
  tessary::testing::Program dispatch(root, offset, {}, DISPATCH_PROGRAM);
  ASSERT_TRUE(dispatch.waitReady());
  ASSERT_TRUE(dispatch.signIn()) << dispatch.output();
  // The portal's accounts and the customer's system are added only after the office is up and
  // signed in, and before the portal starts.
  fs::create_directories(root / "data/zuriredu/portal");
  fs::create_directories(root / "data/systems");
  std::ofstream(root / "data/systems/sysA.json") << R"({"id":"sysA","customer":"Ann's Deli"})";
  std::ofstream(root / "data/zuriredu/portal/accounts.json")
      << R"({"accounts":[{"id":"acc1","name":"Ann","systemIds":["sysA"],"key":")" << kKey << R"(","pin":"123456"}]})";

  Portal portal(root, freeOffset());
  ASSERT_TRUE(portal.waitReady());
  auto reg = portal.pub({.method = "POST",
                         .target = "/api/register",
                         .headers = {{"X-WCP", "1"}},
                         .body = R"({"key":")" + kKey + R"(","pin":"123456","name":"Ann"})"});
  ASSERT_EQ(reg.status, 200) << reg.body;
  std::string sc = reg.header("set-cookie");
  // Keeps the name and value in front of the first semicolon; the rest of Set-Cookie is
  // attributes, which a browser doesn't send back.
  std::map<std::string, std::string> h = {{"Cookie", sc.substr(0, sc.find(';'))}, {"X-WCP", "1"}};
  auto me = json::parse(portal.pub({.target = "/api/me", .headers = h}).body);
  ASSERT_TRUE(me);
  ASSERT_EQ((*me)["sites"].array().size(), 1u);
  EXPECT_EQ((*me)["sites"].array()[0]["label"].str(), "Ann's Deli");
  // The picture goes up first, under an id the phone chooses, and the request then names that id;
  // the cookie ties both to the same device.
  ASSERT_EQ(portal.pub({.method = "POST", .target = "/api/photo?p=pic001", .headers = h, .body = kJpeg}).status, 200);
  auto sent = portal.pub({.method = "POST",
                          .target = "/api/request",
                          .headers = h,
                          .body = R"({"rid":"req001","kind":"work","text":"The side door sticks","photos":["pic001"]})"});
  ASSERT_EQ(sent.status, 200) << sent.body;
  std::string no = (*json::parse(sent.body))["no"].str();

  // From here on only the dispatch program is asked, so the order has to be readable from the
  // shared folder by a process that didn't write it.
  auto order = dispatch.get("/api/order?id=o" + no);
  ASSERT_EQ(order.status, 200) << order.body;
  auto v = json::parse(order.body);
  ASSERT_TRUE(v);
  const json::Value& o = (*v)["data"];
  ASSERT_TRUE(o.isObject()) << order.body.substr(0, 400);
  EXPECT_EQ(o["status"].str(), "new");
  EXPECT_EQ(o["takenBy"].str(), "Customer app");
  EXPECT_EQ(o["fromPortal"]["rid"].str(), "req001");
  auto photos = dispatch.get("/api/jobphotos?id=o" + no);
  ASSERT_EQ(photos.status, 200) << photos.body;
  EXPECT_NE(photos.body.find("\"pic001\""), std::string::npos) << photos.body;
  auto pic = dispatch.get("/api/jobphoto?id=o" + no + "&p=pic001");
  EXPECT_EQ(pic.status, 200);
  // The whole path of the picture in one check: staged by the portal, moved to the order, served
  // by the office, with no byte changed.
  EXPECT_EQ(pic.body, kJpeg);
  // Reached only when no ASSERT has stopped the test, so a run that stops early leaves its folder
  // to look at.
  fs::remove_all(root);
}

}  // namespace
}  // namespace tessary::portal::testing
