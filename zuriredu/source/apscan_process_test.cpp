// Reading vendor invoices through the running dispatch program: the upload's limits and kinds,
// the answer of a read, the scans kept for the bill, the invoice files shown in a tab, and a scan
// moved to its bill.

#include <gtest/gtest.h>

#include <filesystem>

#include "shared/ap/ocr.h"
#include "shared/ap/scan.h"
#include "shared/ap/testinvoices.h"
#include "shared/platform/process.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

// Posts invoices to the running program over HTTP and compares the answers with the files that
// appear under the data folder. An accepted upload is kept under a token in the scan folder, even
// when it can't be read, and that token later shows the scan or moves it to a bill's invoice file.
// The move is tested by calling apAttachScan directly on the same folder, while uploads and
// viewing go through the program. Tests also plant bills, vendors and scans as files, so the paths
// here must match the ones the program uses.
class ApScan : public SignedInTest {
 protected:
  Answer upload(const std::string& body, const std::string& type = "application/pdf") const {
    return program_->call(program_->withSession(
        {.method = "POST", .target = "/api/ap/scan", .headers = {{"X-WDL", "1"}, {"Content-Type", type}}, .body = body}));
  }
  fs::path scans() const { return data() / "zuriredu/ap/files/_scan"; }
  fs::path files() const { return data() / "zuriredu/ap/files"; }
};

TEST_F(ApScan, ReadsAFixtureInvoice) {
  // The vendor has to be on file before the upload, since the answer is expected to carry its id,
  // v7, beside the name read from the invoice.
  writeFile(data() / "zuriredu/vendors.json", R"({"vendors":[{"id":"v7","name":"ACME Supply Co."}]})");
  auto a = upload(ap::testing::invoicePdf(1));
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value v = parsed(a.body);
  const std::string token = v["scan"].str();
  EXPECT_TRUE(ap::apScanTokOK(token)) << token;
  EXPECT_EQ(v["ext"].str(), "pdf");
  EXPECT_TRUE(fs::exists(scans() / token));
  const json::Value& f = v["fields"];
  EXPECT_EQ(f["amount"].numberText(), "10825");
  EXPECT_EQ(f.memberText("vendor"), "ACME Supply Co.");
  EXPECT_EQ(f.memberText("vendorId"), "v7");
  EXPECT_EQ(f.memberText("billNo"), "10442");
  EXPECT_EQ(f.memberText("date"), "2025-03-04");
  EXPECT_EQ(f.memberText("due"), "2025-04-03");
  EXPECT_EQ(f.memberText("terms"), "net30");
  EXPECT_EQ(f.memberText("category"), "Parts");
  // The due date is marked as guessed: net30 from 2025-03-04 gives 2025-04-03, 27 days to the end
  // of March and 3 more.
  EXPECT_EQ(json::encode(v["guessed"]), R"(["due"])");
  EXPECT_TRUE(v["lines"].isArray());
  EXPECT_FALSE(v.find("error"));

  auto shown = program_->get("/api/ap/scanfile?t=" + token);
  EXPECT_EQ(shown.status, 200);
  EXPECT_EQ(shown.header("content-type"), "application/pdf");
  EXPECT_EQ(shown.header("content-disposition"), R"(inline; filename="invoice.pdf")");
  EXPECT_EQ(shown.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(shown.header("cache-control"), "no-store");
  EXPECT_EQ(shown.body, ap::testing::invoicePdf(1));
}

TEST_F(ApScan, UploadLimitsAndKinds) {
  constexpr const char* kBadKind = "That isn't a PDF or a picture (JPEG / PNG).";
  // The PDF header line is 9 bytes, so kScanMax - 9 spaces bring the body to exactly kScanMax. The
  // next case adds one space and must be refused.
  std::string atCap = "%PDF-1.4\n" + std::string(ap::kScanMax - 9, ' ');
  // The HEIC bytes hold zeros, so the string is built with an explicit length: 4 + 8 + 4 = 16. Its
  // literal is split after \x18 because the f of ftyp is a hex digit and would be read into the
  // escape. It is sent as image/jpeg and still refused, so the declared type alone doesn't admit a
  // file.
  struct Case {
    std::string name, body, type;
    int status;
    std::string error;
  } cases[] = {
      {"25 MiB", atCap, "application/pdf", 200, "That PDF couldn't be opened (it may have a password)."},
      {"one byte more", atCap + " ", "application/pdf", 400, "That file is too big (25 MB at most)."},
      {"GIF", "GIF89a\x01\0\x01\0", "image/gif", 400, kBadKind},
      {"HEIC", std::string("\0\0\0\x18" "ftypheic\0\0\0\0", 16), "image/jpeg", 400, kBadKind},
  };
  for (const auto& c : cases) {
    auto a = upload(c.body, c.type);
    EXPECT_EQ(a.status, c.status) << c.name;
    EXPECT_EQ(parsed(a.body)["error"].str(), c.error) << c.name;
  }
  // Only the upload at the cap leaves a file, although it couldn't be opened; the three refused
  // ones leave none. The exists check comes first because a directory_iterator on a missing folder
  // throws.
  EXPECT_EQ(fs::exists(scans()) ? std::distance(fs::directory_iterator(scans()), {}) : 0, 1);
  auto get = program_->get("/api/ap/scan");
  EXPECT_EQ(get.status, 400);
  EXPECT_EQ(trimmed(get.body), "bad request");
}

TEST_F(ApScan, PasswordPdfIsKeptAndAttaches) {
  writeFile(root_ / "plain.pdf", ap::testing::invoicePdf(1));
  // qpdf takes the user password, the owner password and the key length, in that order. A
  // non-empty user password is what keeps the file from being opened without it.
  auto q = platform::run({"/usr/bin/qpdf", "--encrypt", "user", "owner", "256", "--", (root_ / "plain.pdf").string(),
                          (root_ / "locked.pdf").string()});
  ASSERT_TRUE(q && q->success());
  auto a = upload(readFile(root_ / "locked.pdf"));
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value v = parsed(a.body);
  EXPECT_EQ(v["error"].str(), "That PDF couldn't be opened (it may have a password).");
  // A failed read still answers with an empty object and an empty list, so a client finds the same
  // members as after a good read.
  EXPECT_EQ(json::encode(v["fields"]), "{}");
  EXPECT_EQ(json::encode(v["found"]), "[]");
  const std::string token = v["scan"].str();
  const std::string id = "b250304101112abcdef";
  auto kind = ap::apAttachScan(data().string(), id, token);
  ASSERT_TRUE(kind) << kind.error().message();
  EXPECT_EQ(*kind, "pdf");
  EXPECT_EQ(readFile(files() / (id + ".pdf")), readFile(root_ / "locked.pdf"));
  EXPECT_FALSE(fs::exists(scans() / token));
  // The first attach moved the scan away, so the same token works only once.
  EXPECT_EQ(ap::apAttachScan(data().string(), id, token).error().message(),
            "The invoice that was read isn't there anymore - read it again, then save.");
}

TEST_F(ApScan, TokensAndInvoiceFiles) {
  // Each token breaks the form in one way or more: capitals, a kind that isn't taken, a path out
  // of the folder, and a slash as the twentieth character, which a check of length alone would let
  // through.
  for (std::string t : {"ABCDEFGHIJKLMNOPQRST.pdf", "abcdefghijklmnopqrst.gif", "../../../zuriredu/vendors.json",
                        "abcdefghijklmnopqrs/.pdf"}) {
    auto a = program_->get("/api/ap/scanfile?t=" + t);
    EXPECT_EQ(a.status, 400) << t;
    EXPECT_EQ(trimmed(a.body), "bad request");
    EXPECT_EQ(ap::apAttachScan(data().string(), "b250304101112abcdef", t).error().message(), "bad scan") << t;
  }
  // This token is well formed but has no file, so it gets past the form check and is answered
  // differently from a bad one.
  EXPECT_EQ(trimmed(program_->get("/api/ap/scanfile?t=abcdefghijklmnopqrst.pdf").body), "That invoice isn't on file.");

  // The name shown is made of vendor and bill number with the slash and colon dropped. "Acme / Co"
  // keeps both spaces around the lost slash, and "12:34" becomes 1234. With both empty, only the
  // extension is left, without a stray space.
  struct Case {
    std::string id, vendor, billNo, file, name;
  } cases[] = {
      {"b250304101112aaaaaa", "Acme / Co", "12:34", "pdf", "Acme  Co 1234.pdf"},
      {"b250304101112bbbbbb", "", "", "png", ".png"},
  };
  for (const auto& c : cases) {
    writeFile(data() / ("zuriredu/ap/" + c.id + ".json"),
              R"({"id":")" + c.id + R"(","vendor":")" + c.vendor + R"(","billNo":")" + c.billNo + R"(","file":")" +
                  c.file + R"(","date":"2025-03-04","amount":100,"paid":null})");
    writeFile(files() / (c.id + "." + c.file), "bytes of " + c.id);
    auto a = program_->get("/api/ap/file?id=" + c.id);
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.header("content-disposition"), "inline; filename=\"" + c.name + "\"");
    EXPECT_EQ(a.header("content-type"), ap::apExtType(c.file));
    EXPECT_EQ(a.body, "bytes of " + c.id);
  }
  writeFile(data() / "zuriredu/ap/b250304101112cccccc.json",
            R"({"id":"b250304101112cccccc","vendor":"A","file":"gif","date":"2025-03-04","amount":1,"paid":null})");
  // A bill naming a kind that isn't served, an unknown bill and an id that is a path get the same
  // 404, so the answer doesn't tell them apart.
  for (std::string id : {"b250304101112cccccc", "b250304101112zzzzzz", "../x"}) {
    auto a = program_->get("/api/ap/file?id=" + id);
    EXPECT_EQ(a.status, 404) << id;
    EXPECT_EQ(trimmed(a.body), "That bill has no invoice saved with it.");
  }
  // The bill still names its PDF after the file is gone, which gives a different message from a
  // bill that never had one.
  fs::remove(files() / "b250304101112aaaaaa.pdf");
  EXPECT_EQ(trimmed(program_->get("/api/ap/file?id=b250304101112aaaaaa").body), "That invoice isn't on file.");

  // A JPEG scan over a bill's PDF leaves only the JPEG.
  const std::string id = "b250304101112aaaaaa";
  writeFile(files() / (id + ".pdf"), "old");
  writeFile(files() / (id + ".png"), "older");
  const std::string token = "abcdefghij0123456789.jpg";
  writeFile(scans() / token, "new");
  ASSERT_EQ(*ap::apAttachScan(data().string(), id, token), "jpg");
  EXPECT_EQ(readFile(files() / (id + ".jpg")), "new");
  EXPECT_FALSE(fs::exists(files() / (id + ".pdf")));
  EXPECT_FALSE(fs::exists(files() / (id + ".png")));
  // An empty token means there is no scan to attach: the call succeeds with an empty kind and
  // isn't a bad scan.
  EXPECT_EQ(*ap::apAttachScan(data().string(), id, ""), "");

  // A scan that can't be put in place (a folder stands where it would go) leaves the bill's
  // invoice and the scan as they were.
  const std::string png = "abcdefghij0123456789.png";
  writeFile(scans() / png, "newer");
  writeFile(files() / (id + ".png") / "x", "in the way");
  auto failed = ap::apAttachScan(data().string(), id, png);
  EXPECT_FALSE(failed);
  // The old JPEG must survive, so an attach may drop a bill's earlier files only once the new one
  // is in place.
  EXPECT_EQ(readFile(files() / (id + ".jpg")), "new");
  EXPECT_EQ(readFile(scans() / png), "newer");
}

TEST_F(ApScan, AnUnreachableDataFolderStoresNothing) {
  const fs::path away = root_ / "away";
  fs::rename(data(), away);
  // The answers are gathered first and checked only after the folder is back, so a failing check
  // can't leave the test with its data folder moved away.
  const Answer answers[] = {upload(ap::testing::invoicePdf(1)), program_->get("/api/ap/file?id=b250304101112aaaaaa"),
                            program_->get("/api/ap/scanfile?t=abcdefghij0123456789.pdf")};
  const bool remade = fs::exists(data());
  // A folder made again by the program is moved aside first, since renaming onto a folder with
  // files in it fails.
  if (remade) fs::rename(data(), root_ / "remade");
  fs::rename(away, data());
  ASSERT_FALSE(remade) << "the data folder was made again while away";
  for (const auto& a : answers) {
    EXPECT_EQ(a.status, 503) << a.body;
    EXPECT_EQ(parsed(a.body)["error"].str(), "The data folder can't be reached right now.");
  }
  EXPECT_FALSE(fs::exists(scans()));
}

TEST_F(ApScan, OldScansGoAtTheNextUpload) {
  const auto now = fs::file_time_type::clock::now();
  // Age is taken from the file's modification time, set back here by hand. The cases stand an hour
  // either side of a day: 25 hours old goes, 23 stays.
  struct Case {
    std::string token;
    int hoursOld;
    bool kept;
  } cases[] = {{"aaaaaaaaaaaaaaaaaaaa.pdf", 25, false}, {"bbbbbbbbbbbbbbbbbbbb.png", 23, true}};
  for (const auto& c : cases) {
    writeFile(scans() / c.token, "x");
    fs::last_write_time(scans() / c.token, now - std::chrono::hours(c.hoursOld));
  }
  ASSERT_EQ(upload("GIF89a").status, 400);  // refused uploads clean nothing
  EXPECT_TRUE(fs::exists(scans() / cases[0].token));
  ASSERT_EQ(upload(ap::testing::invoicePdf(0)).status, 200);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(scans() / c.token), c.kept) << c.hoursOld;
}

}  // namespace
}  // namespace tessary::zuriredu::testing
