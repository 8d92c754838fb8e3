// The field program as a process on offset ports with a temporary application-data folder: its
// first start, the phone files over HTTP, the single-instance hand-over both ways, the quit
// request, and an unreadable settings file at start.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "field/source/appstate.h"
#include "shared/core/crypto.h"
#include "shared/json/json.h"
#include "shared/web/baseports.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/oldercopy.h"
#include "tests/support/program.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using tessary::testing::Answer;
using tessary::testing::Call;
using tessary::testing::http;

constexpr int kBase = kDefaultPort;

using tessary::testing::readFile;

// The program started with its folders under root and none of the test's TESSARY_ settings, its
// output kept in out (root/<name>.out); ready when /api/info answers this program's version.
class Field : public tessary::testing::ProgramUnderTest {
 public:
  Field(const fs::path& root, int offset, const fs::path& out, std::vector<std::string> args = {})
      : ProgramUnderTest(root, offset,
                         {.binary = FIELD_PROGRAM,
                          .basePort = kBase,
                          .ready = {{kBase, "/api/info", kVersion}},
                          .args = std::move(args),
                          .drop = {"TESSARY_*"},
                          .outputName = out.stem().string()}) {}
};

class FieldProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("field-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "appdata");
    offset_ = tessary::testing::freePortAbove(kBase) - kBase;
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path app() const { return root_ / "appdata" / "TessaryRovarin"; }
  fs::path out(const std::string& name) const { return root_ / (name + ".out"); }

  fs::path root_;
  int offset_ = 0;
};

TEST_F(FieldProcessTest, FirstStartServesAndWritesOnlyTheSecret) {
  Field p(root_, offset_, out("first"), {"--background"});
  ASSERT_TRUE(p.waitReady());
  auto info = json::parse(p.get("/api/info").body);
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["version"].str(), "3.50.27");

  auto doc = json::parse(readFile(app() / "field.json"));
  ASSERT_TRUE(doc && doc->isObject());
  EXPECT_EQ(doc->size(), 1u);
  EXPECT_NE(doc->find("secret"), nullptr);
  struct stat st {};
  ASSERT_EQ(::stat((app() / "field.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The phone files over the wire: immutable when versioned, gzip when asked, 304 on the tag.
  Answer js = p.call({.target = "/f.js?v=3.50.27", .headers = {{"Accept-Encoding", "gzip"}}});
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.header("cache-control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(js.header("content-encoding"), "gzip");
  Answer again = p.call({.target = "/f.js?v=3.50.27", .headers = {{"If-None-Match", js.header("etag")}}});
  EXPECT_EQ(again.status, 304);
  EXPECT_NE(p.get("/sw.js").body.find("\"f.js?v=3.50.27\""), std::string::npos);

  // Quitting from this PC: GET is refused, POST ends the program with status 0.
  std::string host = "127.0.0.1:" + std::to_string(p.port());
  EXPECT_EQ(p.call({.target = "/admin/api/quit", .host = host}).status, 405);
  Answer quit =
      p.call({.method = "POST", .target = "/admin/api/quit", .host = host, .headers = {{"X-WDL", "1"}}});
  EXPECT_EQ(quit.status, 200);
  EXPECT_EQ(quit.body, "{\"ok\":true}\n");
  EXPECT_EQ(p.waitExit(std::chrono::seconds(10)), 0);
}

TEST_F(FieldProcessTest, SecondCopyOfTheSameVersionLeavesTheFirstServing) {
  Field first(root_, offset_, out("first"), {"--background"});
  ASSERT_TRUE(first.waitReady());
  Field second(root_, offset_, out("second"), {"-background"});
  EXPECT_EQ(second.waitExit(std::chrono::seconds(15)), 0);
  EXPECT_NE(readFile(out("second")).find("http://127.0.0.1:" + std::to_string(first.port()) + "/admin/"),
            std::string::npos)
      << readFile(out("second"));
  EXPECT_EQ(first.waitExit(std::chrono::milliseconds(0)), -1) << "the running copy stays";
  EXPECT_EQ(first.get("/api/info").status, 200);
}

// A stand-in for an older copy on the port: tells its version and leaves when asked to quit.
TEST_F(FieldProcessTest, OlderCopyIsToldToQuitAndThePortTaken) {
  tessary::testing::OlderCopy old({.port = kBase + offset_,
                                   .version = "3.50.26",
                                   .versionKey = "Version",
                                   .quitPath = "/admin/api/quit",
                                   .allAddresses = true});
  ASSERT_TRUE(old.listening());
  Field fresh(root_, offset_, out("fresh"), {"--background"});
  // Until the quit the stand-in answers /api/info itself; a copy that doesn't take over ends.
  for (int i = 0; i < 400 && !old.quitAsked() && fresh.waitExit(std::chrono::milliseconds(50)) < 0; ++i) {
  }
  ASSERT_TRUE(old.quitAsked()) << "told to quit with X-WDL set";
  ASSERT_TRUE(fresh.waitReady());
}

// Another program on the secure port: nothing is blocked and the setup page says why.
TEST_F(FieldProcessTest, TakenSecurePortBlocksNothing) {
  offset_ = tessary::testing::freePortAbove(kBase, 2) - kBase;
  int securePort = kBase + offset_ + 1;
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int zero = 0;
  ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_port = htons(static_cast<uint16_t>(securePort));
  addr.sin6_addr = in6addr_any;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  Field p(root_, offset_, out("taken"), {"--background"});
  ASSERT_TRUE(p.waitReady());
  Answer st = p.call({.method = "POST", .target = "/admin/api/secure", .headers = {{"X-WDL", "1"}}});
  ::close(fd);
  ASSERT_EQ(st.status, 200) << st.body;
  auto v = json::parse(st.body);
  ASSERT_TRUE(v);
  EXPECT_TRUE((*v)["wanted"].asBool());
  EXPECT_FALSE((*v)["active"].asBool());
  EXPECT_FALSE((*v)["blocked"].asBool());
  EXPECT_EQ((*v)["status"].str(),
            "Port " + std::to_string(securePort) + " is in use by another program, so the secure address can't start.");
}

TEST_F(FieldProcessTest, UnreadableSettingsFileIsKeptAsideAtStart) {
  fs::create_directories(app());
  const std::string broken = "{\"techs\": {\"Ann\": ";
  std::ofstream(app() / "field.json") << broken;
  Field p(root_, offset_, out("p"), {"--background"});
  ASSERT_TRUE(p.waitReady());
  std::string kept;
  for (const auto& e : fs::directory_iterator(app())) {
    if (e.path().filename().string().starts_with("field.json.bad-")) kept = e.path().string();
  }
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(readFile(kept), broken);
  EXPECT_NE(readFile(app() / "crash.log").find("field.json.bad-"), std::string::npos);
  auto doc = json::parse(readFile(app() / "field.json"));
  ASSERT_TRUE(doc && doc->isObject());
  EXPECT_NE(doc->find("secret"), nullptr);
}

}  // namespace
}  // namespace tessary::field

namespace tessary::field {
namespace {

// The session cookie "wrv_session=<token>" of a sign-in answer.
std::string tokenKeyOf(const std::string& token) { return crypto::sha256Hex(token); }

std::string sessionCookie(const Answer& a) {
  std::string c = a.header("set-cookie");
  return c.substr(0, c.find(';'));
}

Answer phone(const Field& f, const std::string& method, const std::string& target, const std::string& body,
             std::map<std::string, std::string> headers) {
  headers["X-WDL"] = "1";
  return f.call({.method = method, .target = target, .headers = std::move(headers), .body = body});
}

// A PIN set through the dispatch program's operators routes signs in at the field program at
// once; a restart of the field program locks the phone; wrong PINs from one client lock it out.
TEST_F(FieldProcessTest, PinFromTheOfficeSignsInAndRestartLocks) {
  tessary::testing::prepareRoot(root_);
  fs::create_directories(root_ / "appdata" / "TessaryBitwell");
  std::ofstream(root_ / "appdata" / "TessaryBitwell" / "settings.json")
      << "{\"dataDir\": \"" << (root_ / "data").string() << "\"}";
  int dispatchOffset =
      tessary::testing::freePortAbove(web::baseport::kDispatch + 200) - web::baseport::kDispatch;
  tessary::testing::Program dispatch(root_, dispatchOffset, {}, DISPATCH_PROGRAM);
  ASSERT_TRUE(dispatch.waitReady());
  ASSERT_TRUE(dispatch.signIn());

  auto field = std::make_unique<Field>(root_, offset_, out("field"));
  ASSERT_TRUE(field->waitReady());
  Answer saved =
      dispatch.send("POST", "/api/operators/save", R"({"name":"Pat Field","rv":{"on":true,"pin":"246810"}})");
  ASSERT_EQ(saved.status, 200) << saved.body;

  Answer in = phone(*field, "POST", "/api/login", R"({"tech":"  pat FIELD ","pin":"246810"})",
                    {{"User-Agent", "Mozilla/5.0 (Linux; Android 14) Mobile"}});
  ASSERT_EQ(in.status, 200) << in.body;
  std::string cookie = sessionCookie(in);
  std::string token = cookie.substr(cookie.find('=') + 1);
  ASSERT_EQ(token.size(), 64u);
  std::string set = in.header("set-cookie");
  for (const char* part : {"Max-Age=15552000", "HttpOnly", "SameSite=Strict"})
    EXPECT_NE(set.find(part), std::string::npos) << set;
  EXPECT_EQ(set.find("Secure"), std::string::npos) << set;
  std::string file = readFile(app() / "field.json");
  EXPECT_EQ(file.find(token), std::string::npos);
  EXPECT_NE(file.find(tokenKeyOf(token)), std::string::npos);

  auto info = [&] {
    Answer a = field->call({.target = "/api/info", .headers = {{"Cookie", cookie}}});
    return json::parse(a.body).value_or(json::Value());
  };
  json::Value doc = info();
  EXPECT_TRUE(doc["signedIn"].asBool());
  EXPECT_EQ(doc["tech"].str(), "Pat Field");
  EXPECT_FALSE(doc["bitwell"].asBool());
  EXPECT_TRUE(doc["bwCan"].isNull());
  EXPECT_FALSE(doc["locked"].asBool());

  field.reset();
  field = std::make_unique<Field>(root_, offset_, out("field2"));
  ASSERT_TRUE(field->waitReady());
  EXPECT_TRUE(info()["locked"].asBool()) << "a restart locks every phone";
  EXPECT_TRUE(info()["signedIn"].asBool()) << "the session itself lives on";

  // Five wrong PINs from one client lock it out; another client is not affected.
  for (int i = 0; i < 5; i++) {
    auto start = std::chrono::steady_clock::now();
    Answer a = phone(*field, "POST", "/api/login", R"({"tech":"Pat Field","pin":"000000"})",
                     {{"X-BW-Client", "tablet-1"}});
    EXPECT_EQ(a.status, 403) << a.body;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  }
  Answer out6 = phone(*field, "POST", "/api/login", R"({"tech":"Pat Field","pin":"246810"})",
                      {{"X-BW-Client", "tablet-1"}});
  EXPECT_EQ(out6.status, 429);
  EXPECT_NE(out6.body.find("Too many wrong PINs. Try again in 1 min."), std::string::npos) << out6.body;
  EXPECT_EQ(phone(*field, "POST", "/api/login", R"({"tech":"Pat Field","pin":"246810"})",
                  {{"X-BW-Client", "tablet-2"}})
                .status,
            200);

  // Sixty parallel guesses from one phone: the attempt is counted before the PIN is checked, so
  // five are checked and the right PIN then waits like the rest.
  auto login = [&](const std::string& client, const std::string& tech, const std::string& pin) {
    return phone(*field, "POST", "/api/login", R"({"tech":")" + tech + R"(","pin":")" + pin + R"("})",
                 {{"X-BW-Client", client}})
        .status;
  };
  std::atomic<int> checked = 0, refused = 0;
  std::vector<std::thread> burst;
  for (int i = 0; i < 60; i++) {
    burst.emplace_back([&, i] {
      int status = login("tablet-3", "Pat Field", std::to_string(100000 + i));
      (status == 403 ? checked : refused)++;
      EXPECT_TRUE(status == 403 || status == 429) << status;
    });
  }
  for (auto& t : burst) t.join();
  EXPECT_EQ(checked.load(), 5);
  EXPECT_EQ(refused.load(), 55);
  EXPECT_EQ(login("tablet-3", "Pat Field", "246810"), 429);

  // Another technician's good sign-ins on the same phone clear only that technician's count.
  saved = dispatch.send("POST", "/api/operators/save", R"({"name":"Dee Field","rv":{"on":true,"pin":"135790"}})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  int patChecked = 0;
  for (int round = 0; round < 6; round++) {
    for (int i = 0; i < 4; i++) {
      int status = login("tablet-4", "Pat Field", "00000" + std::to_string(i));
      EXPECT_TRUE(status == 403 || status == 429) << status;
      if (status == 403) patChecked++;
    }
    EXPECT_EQ(login("tablet-4", "Dee Field", "135790"), 200) << round;
  }
  EXPECT_EQ(patChecked, 5);
}

}  // namespace
}  // namespace tessary::field
