// The company profile and logos on a real temporary data folder, handlers called in the process.

#include "shared/company/company.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shared/company/testsupport.h"
#include "shared/core/base64.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/ops.h"
#include "shared/web/recorder.h"
#include "tests/support/files.h"
#include "tests/support/inprocess.h"

namespace tessary::company {
namespace {

namespace fs = std::filesystem;

using testing::jpeg;
using testing::png;

// Each test gets an empty data folder of its own and a web::Host whose callbacks lead back to this
// fixture. Handlers are called directly, with no router between, so the permission key plays no
// part here. No person is set on the host, so the acting name comes from the request body until a
// test sets one.
class Company : public ::testing::Test {
 protected:
  Company() {
    // The process number keeps test programs running side by side apart, and the counter does the
    // same for the tests within one process.
    static int n = 0;
    dir_ = (fs::temp_directory_path() /
            ("company-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n)))
               .string();
    fs::create_directories(dir_);
    // The folder is looked up again on each request, so a test that changes dir_ moves the
    // requests after it too.
    site_.dataDir = [this](const web::Request&) { return dir_; };
    // The returned pointer owns a held lock, and the mutex is freed when its last copy goes. The
    // mutex isn't recursive: a handler must not ask for a second hold while it still keeps the
    // first.
    site_.hold = [this](bool) {
      return std::shared_ptr<void>(std::make_shared<std::unique_lock<std::mutex>>(mu_));
    };
    // An empty answer means the folder can be reached; other text is the reason why it can't.
    site_.unreachable = [](const std::string& d) { return std::string(fs::is_directory(d) ? "" : "gone"); };
  }
  // This removes whatever dir_ names at that moment, so a test that changes dir_ has to put it
  // back before it ends.
  ~Company() override { fs::remove_all(dir_); }

  web::Recorder call(void (*h)(const web::Host&, web::ResponseWriter&, web::Request&), const std::string& method,
                     const std::string& target, const std::string& body = "") {
    return tessary::testing::callInProcess([&](web::ResponseWriter& w, web::Request& q) { h(site_, w, q); }, method, target, body);
  }
  json::Value profile() { return companyInfo(dir_); }
  bool has(const char* blob) { return store::HasBlob(dir_, store::Company, blob); }
  // A missing blob and an empty one both read as "", which is why absence is tested with has().
  std::string get(const char* blob) { return store::GetBlob(dir_, store::Company, blob).value_or(""); }
  // Sends the same two pictures for either kind. The key is "PNG" here and "png" in the tests that
  // build their own body, so both spellings have to be taken. The status is checked with EXPECT
  // because ASSERT can't be used in a function that returns a value.
  std::string upload(const std::string& kind, const std::string& p, const std::string& j) {
    std::string body = R"({"PNG":"data:image/png;base64,)" + codec::base64Encode(p) +
                       R"(","jpg":"data:image/jpeg;base64,)" + codec::base64Encode(j) +
                       R"(","stamp":"s1","by":"Ann","at":"2026-01-01T00:00:00Z"})";
    auto rec = call(handleCompanyLogo, "POST", "/api/company/logo?kind=" + kind, body);
    EXPECT_EQ(rec.status(), 200) << rec.body();
    return rec.body();
  }

  std::string dir_;
  std::mutex mu_;
  web::Host site_;
};

TEST(CompanyLines, AddressBlock) {
  struct Case {
    const char* profile;
    const char* email;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {R"({"city":" Austin "})", "", {"Austin"}},
      {R"({"state":"TX","zip":"78701"})", "", {"TX 78701"}},
      {R"({"city":"Austin","zip":"78701"})", "", {"Austin, 78701"}},
      {R"({"phone":"555-0100"})", "", {"555-0100"}},
      {R"({"phone":"555-0100","email":"a@shop.test"})", " b@shop.test ", {"555-0100  -  b@shop.test"}},
      {R"({"email":"a@shop.test","license":"L-9","addr1":"1 Main","addr2":7})",
       "",
       {"1 Main", "a@shop.test", "License # L-9"}},
      {R"({})", "", {}},
  };
  for (const auto& c : cases) {
    auto p = json::parse(c.profile).value();
    EXPECT_EQ(companyLinesAs(p, c.email), c.lines) << c.profile;
  }
  // A name of blanks counts as none. The default is written out here, so a changed kDefaultName
  // shows up as a failure.
  EXPECT_EQ(companyName(json::parse(R"({"name":"  "})").value()), "Your Company Name");
}

TEST(CompanyLines, SenderOfTheRecord) {
  auto p = json::parse(R"({"phone":"555-0100","email":"office@shop.test"})").value();
  struct Case {
    const char* record;
    const char* line;
  };
  const Case cases[] = {
      {R"({"_fromEmail":"ann@shop.test"})", "555-0100  -  ann@shop.test"},
      {R"({"_fromEmail":"  "})", "555-0100  -  office@shop.test"},
      {R"({"_fromEmail":null})", "555-0100  -  office@shop.test"},
      {R"({})", "555-0100  -  office@shop.test"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(companyLinesFor(p, json::parse(c.record).value()), std::vector<std::string>{c.line}) << c.record;
  EXPECT_EQ(companyName(json::parse(R"({"name":" Acme "})").value()), "Acme");
}

TEST(CompanyLogo, PdfSize) {
  struct Case {
    std::string bytes;
    double w, h;
  };
  // At 22 mm high a 600 by 100 logo would be 132 mm wide, so it gets 100 mm and a height of 100 *
  // 100 / 600, about 16.67. A 400 by 100 logo needs only 88 mm and keeps the height of 22, with
  // width 0 for "from the ratio". A height of 0 has no ratio and unreadable bytes have no size, so
  // both take that same answer.
  const Case cases[] = {
      {jpeg(600, 100), 100, 100.0 / 6}, {jpeg(400, 100), 0, 22},   {jpeg(100, 0), 0, 22},
      {"not a picture", 0, 22},         {png(1000, 100), 100, 10},
  };
  for (const auto& c : cases) {
    auto [w, h] = pdfLogoSize(c.bytes);
    EXPECT_DOUBLE_EQ(w, c.w);
    EXPECT_NEAR(h, c.h, 1e-9);
  }
  // "aGk=" is base64 for "hi"; "!" isn't in the base64 alphabet, so the second text yields
  // nothing.
  EXPECT_EQ(decodeDataURL("data:image/png;base64,aGk="), "hi");
  EXPECT_EQ(decodeDataURL("data:x,!!"), "");
}

TEST_F(Company, ProfileSaveKeepsRevisionAndCuts) {
  auto first = json::parse(call(handleCompany, "GET", "/api/company").body()).value();
  // With no profile yet the revision is empty, and that empty text is what the first save has to
  // send back.
  EXPECT_EQ(first["rev"].str(), "");
  EXPECT_EQ(first["data"], json::Value::newObject());
  // The fixture gives the host no sender address, and the key is then left out, not sent empty.
  EXPECT_EQ(first.find("fromEmail"), nullptr);

  // 298 letters and two characters of two bytes each make 302 bytes. The saved name is 300 bytes
  // long, the letters and one whole é, with no half character at its end.
  std::string name(298, 'a');
  name += "\xc3\xa9\xc3\xa9";  // the cut falls inside the second é
  json::Value data = json::Value::newObject();
  data.set("name", name);
  // A profile save can't set the logo keys, which belong to the logo route, and keys the profile
  // doesn't know are dropped.
  data.set("logo", "forged");
  data.set("extra", "dropped");
  data.set("by", "Ann");
  json::Value body = json::Value::newObject();
  body.set("rev", "");
  body.set("data", data);
  auto saved = call(handleCompany, "PUT", "/api/company", json::encode(body));
  ASSERT_EQ(saved.status(), 200) << saved.body();
  auto p = profile();
  EXPECT_EQ(p["name"].str(), std::string(298, 'a') + "\xc3\xa9");
  EXPECT_EQ(p.find("logo"), nullptr);
  EXPECT_EQ(p.find("extra"), nullptr);
  EXPECT_EQ(p["by"].str(), "Ann");

  // The same old revision again: refused, with the current profile.
  auto again = call(handleCompany, "PUT", "/api/company", json::encode(body));
  EXPECT_EQ(again.status(), 409);
  EXPECT_EQ(json::parse(again.body()).value()["data"]["by"].str(), "Ann");
  // The empty revision is out of date by now as well, yet the answer is 400 and not 409: a body
  // without "data" is refused before revisions are compared.
  EXPECT_EQ(call(handleCompany, "PUT", "/api/company", "{\"rev\":\"\"}").status(), 400);
  EXPECT_EQ(call(handleCompany, "POST", "/api/company").status(), 405);

  // The acting name comes from the session when there is one.
  site_.person = [](const web::Request&) { return std::string("Desk Bob"); };
  // The first save changed the revision, so its answer supplies the one to send now. The data
  // still says "Ann", which shows that the host's person wins over the body.
  body.set("rev", json::parse(saved.body()).value()["rev"].str());
  ASSERT_EQ(call(handleCompany, "PUT", "/api/company", json::encode(body)).status(), 200);
  EXPECT_EQ(profile()["by"].str(), "Desk Bob");
}

// logo.png is the app's picture and logo_print.jpg the one for documents; logo_app.jpg and
// logo_print.png are the other halves of each upload, kept for when one logo has to stand in for
// the other. The picture sizes tell them apart: 10 for the printout logo, 20 for the app logo.
TEST_F(Company, OneLogoServesBothPlaces) {
  // Printout logo first: it fills the app logo too.
  upload("print", png(10, 10), jpeg(10, 10));
  EXPECT_EQ(get("logo.png"), png(10, 10));
  EXPECT_EQ(get("logo_print.jpg"), jpeg(10, 10));
  // The upload's stamp becomes the logo's value in the profile, and its "by" goes beside it.
  EXPECT_EQ(profile()["printLogo"].str(), "s1");
  EXPECT_EQ(profile()["printLogoBy"].str(), "Ann");
  // Then the app logo: replaces logo.png, leaves the printout alone.
  upload("app", png(20, 20), jpeg(20, 20));
  EXPECT_EQ(get("logo.png"), png(20, 20));
  EXPECT_EQ(get("logo_app.jpg"), jpeg(20, 20));
  EXPECT_EQ(get("logo_print.jpg"), jpeg(10, 10));
  // Removing the app logo gives the printout logo's PNG to the app.
  EXPECT_EQ(call(handleCompanyLogo, "DELETE", "/api/company/logo?kind=app").status(), 200);
  // The app upload had replaced logo.png, so the 10 by 10 picture has to come from a second copy
  // kept since the printout upload.
  EXPECT_EQ(get("logo.png"), png(10, 10));
  EXPECT_FALSE(has("logo_app.jpg"));
  EXPECT_EQ(profile().find("logo"), nullptr);
  // Removing the printout logo with no app logo of its own: no logo anywhere.
  EXPECT_EQ(call(handleCompanyLogo, "DELETE", "/api/company/logo?kind=print").status(), 200);
  for (const char* b : {"logo.png", "logo_print.jpg", "logo_app.jpg", "logo_print.png"})
    EXPECT_FALSE(has(b)) << b;

  // The app logo alone, removed: documents have no logo either.
  upload("app", png(20, 20), jpeg(20, 20));
  // An app logo on its own fills the printout's place as well, so its removal has to clear both
  // files.
  EXPECT_EQ(get("logo_print.jpg"), jpeg(20, 20));
  EXPECT_EQ(call(handleCompanyLogo, "DELETE", "/api/company/logo?kind=app").status(), 200);
  EXPECT_FALSE(has("logo.png"));
  EXPECT_FALSE(has("logo_print.jpg"));

  // Without a kind both go.
  upload("app", png(20, 20), jpeg(20, 20));
  upload("print", png(10, 10), jpeg(10, 10));
  EXPECT_EQ(call(handleCompanyLogo, "DELETE", "/api/company/logo").status(), 200);
  for (const char* b : {"logo.png", "logo_print.jpg", "logo_app.jpg", "logo_print.png"})
    EXPECT_FALSE(has(b)) << b;
  // The profile keys go together with the files, or the profile would name a logo that isn't
  // there.
  for (const char* k : {"logo", "logoBy", "logoAt", "printLogo", "printLogoBy", "printLogoAt"})
    EXPECT_EQ(profile().find(k), nullptr) << k;
}

// A profile from before the app logo had a JPEG of its own still prints that logo once the
// printout logo is removed; and every logo change first keeps the day's copy of each picture.
TEST_F(Company, OlderProfilesAreRepairedAndPicturesBackedUp) {
  fs::create_directories(dir_ + "/company");
  // The profile is written straight to disk because today's upload would also store logo_app.jpg.
  // It names an app logo and no printout logo, so logo_print.jpg belongs to the app logo here.
  std::ofstream(dir_ + "/company/company.json") << R"({"name":"Acme","logo":"old"})";
  ASSERT_TRUE(store::PutBlob(dir_, store::Company, "logo.png", png(5, 5)));
  ASSERT_TRUE(store::PutBlob(dir_, store::Company, "logo_print.jpg", jpeg(5, 5)));
  EXPECT_EQ(call(handleCompanyLogo, "DELETE", "/api/company/logo?kind=print").status(), 200);
  // The JPEG is copied to the app logo's own name, and removing the printout logo then leaves
  // documents with the same picture.
  EXPECT_EQ(get("logo_app.jpg"), jpeg(5, 5));
  EXPECT_EQ(get("logo_print.jpg"), jpeg(5, 5)) << "the app logo still serves printouts";
  EXPECT_EQ(get("logo.png"), png(5, 5));
  EXPECT_EQ(profile()["name"].str(), "Acme");
  // The backup folder's name depends on the day, hence the wildcard. No match, or more than one,
  // gives an empty text and fails the comparison, so this also checks that each picture was kept
  // just once.
  auto kept = [&](const char* name) {
    auto found = store::Glob(dir_ + "/backups/*/company-" + name);
    return found && found->size() == 1 ? tessary::testing::readFile(found->front()) : std::string();
  };
  EXPECT_EQ(kept("logo.png"), png(5, 5));
  EXPECT_EQ(kept("logo_print.jpg"), jpeg(5, 5));
}

// The pictures are written before the profile names them; a profile that can't be written then
// is an error, never a success.
TEST_F(Company, ALogoWhoseProfileCantBeWrittenIsNoSuccess) {
  fs::create_directories(dir_ + "/company/company.json");  // a folder where the file belongs
  std::string body = R"({"png":"data:image/png;base64,)" + codec::base64Encode(png(4, 4)) +
                     R"(","jpg":"data:image/jpeg;base64,)" + codec::base64Encode(jpeg(4, 4)) + R"("})";
  auto rec = call(handleCompanyLogo, "POST", "/api/company/logo?kind=app", body);
  // A folder in the file's place doesn't count as the broken profile of the next test: the request
  // gets as far as storing the pictures, so the answer is 500 and not 409.
  EXPECT_EQ(rec.status(), 500);
  // Only the fixed start is compared, since the cause in the brackets depends on the system.
  EXPECT_TRUE(json::parse(rec.body())
                  .value_or(json::Value())["error"]
                  .str()
                  .starts_with("The logo was saved, but the company profile couldn't be updated with it ("))
      << rec.body();
}

// A profile that is there but doesn't decode reads as empty and says so, and no change writes over it.
TEST_F(Company, ABrokenProfileIsNeverWrittenOver) {
  // The JSON stops in the middle of a string, like a file that was only partly written.
  const std::string broken = R"({"name":"Acme Lock","addr1":"12 Ma)";
  fs::create_directories(dir_ + "/company");
  std::ofstream(dir_ + "/company/company.json") << broken;
  auto got = call(handleCompany, "GET", "/api/company");
  ASSERT_EQ(got.status(), 200);
  auto shown = json::parse(got.body()).value();
  EXPECT_EQ(json::encode(shown["data"]), "{}");
  EXPECT_TRUE(shown["unreadable"].asBool()) << got.body();
  EXPECT_NE(shown["error"].str().find("company/company.json in the data folder) can't be read"), std::string::npos);
  std::string logo = R"({"png":"data:image/png;base64,)" + codec::base64Encode(png(4, 4)) +
                     R"(","jpg":"data:image/jpeg;base64,)" + codec::base64Encode(jpeg(4, 4)) + R"("})";
  struct Case {
    void (*handler)(const web::Host&, web::ResponseWriter&, web::Request&);
    const char* method;
    const char* target;
    std::string body;
  };
  // The PUT carries the revision that the GET has just given, so its 409 comes from the unreadable
  // file and not from an old revision.
  const Case cases[] = {
      {handleCompany, "PUT", "/api/company",
       R"({"rev":")" + shown["rev"].str() + R"(","data":{"name":"New"}})"},
      {handleCompanyLogo, "POST", "/api/company/logo?kind=app", logo},
      {handleCompanyLogo, "DELETE", "/api/company/logo?kind=app", ""},
  };
  // With a picture in place, the upload has something it could overwrite and the removal something
  // it could delete.
  ASSERT_TRUE(store::PutBlob(dir_, store::Company, "logo.png", png(5, 5)));
  for (const auto& c : cases) {
    auto rec = call(c.handler, c.method, c.target, c.body);
    EXPECT_EQ(rec.status(), 409) << c.method << " " << c.target;
    EXPECT_TRUE(json::parse(rec.body()).value()["unreadable"].asBool()) << rec.body();
    EXPECT_EQ(get("logo.png"), png(5, 5)) << "no picture changes either";
    EXPECT_FALSE(has("logo_app.jpg"));
    EXPECT_NE(rec.body().find("can't be read. The file is kept as it is"), std::string::npos) << rec.body();
    EXPECT_EQ(tessary::testing::readFile(dir_ + "/company/company.json"), broken)
        << c.method << " " << c.target;
  }
}

TEST_F(Company, PicturesThatDontReadAreRefused) {
  std::string gif = "GIF89a\x01\x00\x01\x00";
  // The data URL claims image/png, but the bytes decide. The JPEG beside it is a good one, so a
  // single bad picture is enough to refuse the pair.
  std::string body = R"({"png":"data:image/png;base64,)" + codec::base64Encode(gif) +
                     R"(","jpg":"data:image/jpeg;base64,)" + codec::base64Encode(jpeg(1, 1)) + R"("})";
  auto rec = call(handleCompanyLogo, "POST", "/api/company/logo", body);
  EXPECT_EQ(rec.status(), 400);
  EXPECT_EQ(json::parse(rec.body()).value()["error"].str(), "That picture couldn't be read.");
  EXPECT_FALSE(has("logo.png"));
  EXPECT_EQ(call(handleCompanyLogo, "POST", "/api/company/logo", "{").status(), 400);

  // The picture routes fall back to the built-in logos.
  auto file = call(handleCompanyLogoFile, "GET", "/company/logo.png");
  EXPECT_EQ(file.headers().get("Content-Type"), "image/png");
  // Browsers may keep the picture but must ask again before using it, so a new logo shows up under
  // the same address.
  EXPECT_EQ(file.headers().get("Cache-Control"), "no-cache");
  EXPECT_TRUE(file.body().starts_with("\x89PNG"));
  upload("app", png(20, 20), jpeg(20, 20));
  EXPECT_EQ(call(handleCompanyLogoFile, "GET", "/company/logo_print.jpg").body(), jpeg(20, 20));

  // An unreachable folder answers 503 on both routes.
  dir_ += "/missing";
  EXPECT_EQ(call(handleCompany, "GET", "/api/company").status(), 503);
  EXPECT_EQ(call(handleCompanyLogo, "DELETE", "/api/company/logo").status(), 503);
  // "/missing" is 8 characters long. Without this the destructor would be given the missing folder
  // and leave the real one behind.
  dir_.resize(dir_.size() - 8);
}

}  // namespace
}  // namespace tessary::company
