// Documents shared with a customer: what a save takes and refuses, the folder's file limit, the
// list with its seen marker and summary, serving, and who may take a document away.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "shared/portaloffice/office_fixture.h"
#include "shared/portaloffice/pdocs.h"
#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/core/text.h"
#include "shared/store/blobs.h"

namespace tessary::portaloffice {
namespace {

// The account is marked off on purpose: documents can be saved, listed and served for it all the
// same. up posts content as the raw body, with the file's name and note in the query.
class DocRoutes : public OfficeRoutes {
 protected:
  void SetUp() override {
    OfficeRoutes::SetUp();
    write("accounts.json", R"({"accounts":[{"id":"acct1","name":"Bell","systemIds":["s1"],"key":"k","pin":"1","off":true}]})");
  }
  web::Recorder up(const std::string& query, std::string content) {
    return call("POST", "/api/portal/docs/up?a=acct1&" + query, std::move(content));
  }
};

// Runs a table of names and sizes through the upload route, then checks what the folder holds,
// what the customer was told, and two requests refused before a save.
TEST_F(DocRoutes, SaveTakesAndRefuses) {
  struct Case {
    std::string name;
    // How many bytes to send when content is empty; it is ignored otherwise.
    std::size_t size;
    std::string content;  // when not empty, the bytes instead of size x "a"
    std::string error;    // "" when saved
    std::string stored;
  };
  const std::string kind = "That kind of file can't be added - PDF, pictures (JPG, PNG, HEIC), Word, Excel or text files only.";
  // The first two rows sit on either side of the size limit: kPdocMax bytes are saved and one more
  // is refused. The page.txt row has a permitted extension, so it is its content that gets it
  // refused. The later rows show slashes turned into dashes, extensions matched in any case, and
  // names with no extension or an unlisted one refused.
  for (const Case& c : std::vector<Case>{
           {"full.txt", kPdocMax, "", "", "full.txt"},
           {"over.txt", kPdocMax + 1, "", "The file is empty or larger than 25 MB.", ""},
           {"empty.txt", 0, "", "The file is empty or larger than 25 MB.", ""},
           {"page.txt", 0, "<!DOCTYPE html><html><script>alert(1)</script></html>", "That file can't be added.", ""},
           {"a/b\\c.pdf", 10, "", "", "a-b-c.pdf"},
           {"Report.PDF", 10, "", "", "Report.PDF"},
           {"list.CSV", 10, "", "", "list.CSV"},
           {"report", 10, "", kind, ""},
           {"x.exe", 10, "", kind, ""},
       }) {
    std::string body = c.content.empty() ? std::string(c.size, 'a') : c.content;
    // The name is escaped because one row holds a slash and a backslash. The by field is there
    // only to show that it has no effect.
    auto a = up("name=" + text::queryEscape(c.name) + "&by=Mallory", body);
    if (c.error.empty()) {
      ASSERT_EQ(a.status(), 200) << c.name << a.body();
      json::Value doc = parsed(a)["doc"];
      EXPECT_EQ(doc.memberText("name"), c.stored);
      EXPECT_EQ(doc.memberText("by"), "Ann Office") << "the session's name, never the query's";
      EXPECT_EQ(doc.memberText("from"), "office");
      EXPECT_EQ(doc.memberText("id").size(), 22u);
    } else {
      EXPECT_EQ(a.status(), 400) << c.name;
      EXPECT_EQ(parsed(a)["error"].str(), c.error) << c.name;
    }
  }
  auto docs = pdocList(dir_, "acct1");
  // Four rows of the table are saved: full.txt, a-b-c.pdf, Report.PDF and list.CSV.
  ASSERT_EQ(docs.size(), 4u);
  // A multiset keeps both pdf entries and makes the check independent of the list's order.
  std::multiset<std::string> kinds;
  for (const auto& d : docs) kinds.insert(d.ext);
  EXPECT_EQ(kinds, (std::multiset<std::string>{"csv", "pdf", "pdf", "txt"})) << "extensions kept in lower case";
  // Each saved document told the customer, with its note.
  auto n = up("name=sheet.pdf&note=For%20the%20new%20locks", "%PDF-1.4");
  ASSERT_EQ(n.status(), 200);
  bool told = false;
  // The whole thread is searched, since the saves above have left their own messages in it.
  for (const auto& m : portalfolder::readThread(dir_, "acct1"))
    told |= m.text == "📎 We added a document for you: sheet.pdf\nFor the new locks\nOpen it under 📎 Documents.";
  EXPECT_TRUE(told);
  // An unknown account and a method other than POST share one check in the route, so both give
  // 400.
  EXPECT_EQ(call("POST", "/api/portal/docs/up?a=nobody&name=x.pdf", "x").status(), 400);
  EXPECT_EQ(call("GET", "/api/portal/docs/up?a=acct1&name=x.pdf", "x").status(), 400);
}

// The office.seen marker counts as a file too: 999 files and the marker make 1000, which still
// takes a save. That save carries the folder past the limit, so the next one is refused.
TEST_F(DocRoutes, TheFolderHoldsAThousandFilesBeforeASave) {
  store::Coll coll = pdocColl("acct1");
  for (int i = 0; i < 999; ++i) ASSERT_TRUE(store::PutBlob(dir_, coll, "f" + std::to_string(i), "x"));
  ASSERT_TRUE(store::PutBlob(dir_, coll, "office.seen", "x"));
  EXPECT_EQ(up("name=a.pdf", "%PDF").status(), 200) << "1000 files: still saved";
  auto a = up("name=b.pdf", "%PDF");
  EXPECT_EQ(a.status(), 400);
  EXPECT_EQ(parsed(a)["error"].str(), "There are too many documents - take some away first.");
}

// The limit counts the files already in the folder, whatever they are: 1000 still take a save,
// 1001 don't.
TEST_F(DocRoutes, TheFileLimitIsExactlyAThousand) {
  store::Coll coll = pdocColl("acct1");
  for (std::size_t files : {kPdocMaxFiles, kPdocMaxFiles + 1}) {
    // Starts each round from an empty folder; otherwise the files and the document of the first
    // round would be counted in the second.
    std::filesystem::remove_all(store::FolderOf(dir_, coll));
    for (std::size_t i = 0; i < files; ++i) ASSERT_TRUE(store::PutBlob(dir_, coll, "f" + std::to_string(i), "x"));
    auto a = up("name=a.pdf", "%PDF");
    EXPECT_EQ(a.status(), files > kPdocMaxFiles ? 400 : 200) << files << " files";
  }
}

// Makes the second half of a save fail and checks that the document's bytes, written under the
// same id, are cleaned up. The fixed clock and random source make the id predictable, so the
// obstacle can be placed beforehand.
TEST_F(DocRoutes, AFailedRecordWriteLeavesNoFileBehind) {
  FakeClock clock;
  ScopedClock useClock(clock);
  std::string id;
  {
    // The block ends the first random source here, so that the one created later starts from its
    // beginning and yields the same id.
    crypto::FakeRandom rnd(0);
    crypto::ScopedRandomSource useRandom(rnd);
    auto first = pdocSave(dir_, "acct1", "a.pdf", "", "office", "Ann", "%PDF-1.4 a");
    ASSERT_TRUE(first);
    id = first->id;
  }
  // The first document has to go, or its own file would be found by the last check.
  ASSERT_TRUE(pdocDelete(dir_, "acct1", id, ""));
  // The same moment and the same random bytes again, with a folder where the record's file goes.
  std::filesystem::create_directories(store::recPath(dir_, pdocColl("acct1"), id));
  crypto::FakeRandom rnd(0);
  crypto::ScopedRandomSource useRandom(rnd);
  ASSERT_FALSE(pdocSave(dir_, "acct1", "a.pdf", "", "office", "Ann", "%PDF-1.4 a"));
  EXPECT_FALSE(store::HasBlob(dir_, pdocColl("acct1"), id + ".pdf"));
}

TEST_F(DocRoutes, ListSeenSummaryServeAndDelete) {
  // Saved through pdocSave directly because the upload route always records "office" as the
  // sender.
  auto cust = pdocSave(dir_, "acct1", "cert.png", "", "customer", "Cal's phone", "\x89PNG\r\n\x1a\n....");
  ASSERT_TRUE(cust);
  auto off = up("name=letter.docx", "PK....");
  ASSERT_EQ(off.status(), 200);
  std::string officeID = parsed(off)["doc"].memberText("id");

  // Both documents count in n, but only the customer's one can be new: n is 2 and new is 1.
  auto s = parsed(call("GET", "/api/portal/docs/summary"));
  EXPECT_EQ(s["new"].numberText(), "1") << "no marker: every customer document is new";
  EXPECT_EQ(s["accounts"]["acct1"]["n"].numberText(), "2");
  // Asking with seen=1 writes the marker, so the customer's document is no longer later than it
  // and the count drops to 0.
  ASSERT_EQ(parsed(call("GET", "/api/portal/docs?a=acct1&seen=1"))["docs"].size(), 2u);
  s = parsed(call("GET", "/api/portal/docs/summary"));
  EXPECT_EQ(s["new"].numberText(), "0");

  struct Serve {
    std::string id, query;
    // Whether the call carries the X-WDL header. It is false in all rows, because the file route
    // has to work without it.
    bool wdl;
    int status;
    std::string disposition;
  };
  // A picture opens inline unless download=1 asks for an attachment, while a Word file is an
  // attachment without asking. The last id has the usual 22 characters but no record, so it is the
  // lookup that gives 404.
  for (const Serve& c : std::vector<Serve>{{cust->id, "", false, 200, "inline; filename=\"cert.png\""},
                                           {cust->id, "&download=1", false, 200, "attachment; filename=\"cert.png\""},
                                           {officeID, "", false, 200, "attachment; filename=\"letter.docx\""},
                                           {"dc000000000000zzzzzzzz", "", false, 404, ""}}) {
    auto a = call("GET", "/api/portal/docs/file?a=acct1&id=" + c.id + c.query, "", c.wdl);
    EXPECT_EQ(a.status(), c.status) << c.id;
    if (c.status == 200) {
      EXPECT_EQ(a.header().get("Content-Disposition"), c.disposition);
      EXPECT_EQ(a.header().get("X-Content-Type-Options"), "nosniff");
    }
  }
  EXPECT_EQ(call("GET", "/api/portal/docs?a=acct1", "", false).status(), 400) << "the list needs the header";
  EXPECT_EQ(call("GET", "/api/portal/docs?a=nobody").status(), 404);

  // A record whose kind was changed to one not kept is neither listed nor served.
  ASSERT_TRUE(store::Put(dir_, pdocColl("acct1"), cust->id,
                         R"({"id":")" + cust->id + R"(","name":"cert.png","ext":"exe","at":"x","from":"customer"})",
                         store::AnyRev));
  EXPECT_EQ(parsed(call("GET", "/api/portal/docs?a=acct1"))["docs"].size(), 1u);
  EXPECT_EQ(call("GET", "/api/portal/docs/file?a=acct1&id=" + cust->id, "", false).status(), 404);

  // The customer's side can't take away what the office added; the office can.
  auto refused = pdocDelete(dir_, "acct1", officeID, "customer");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Only the office can take away a document it added.");
  // The member names are written A and Id to show that their case doesn't matter.
  EXPECT_EQ(call("POST", "/api/portal/docs/del", R"({"A":"acct1","Id":")" + officeID + R"("})").status(), 200);
  auto again = call("POST", "/api/portal/docs/del", R"({"a":"acct1","id":")" + officeID + R"("})");
  EXPECT_EQ(again.status(), 409);
  EXPECT_EQ(parsed(again)["error"].str(), "That document isn't there any more.");
  // Removing the document takes its bytes along with its record.
  EXPECT_FALSE(store::HasBlob(dir_, pdocColl("acct1"), officeID + ".docx"));
}

// The limit counts bytes: "aé" takes three in UTF-8, so a limit of 2 would split the é, and the
// whole character is dropped. A byte that isn't valid UTF-8 becomes the replacement character, and
// blanks left at the ends by control characters are trimmed.
TEST(PdocClip, ControlsBecomeBlanksAndCutsKeepWholeCharacters) {
  struct Case {
    std::string in;
    std::size_t max;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{{" a\tb\nc ", 80, "a b c"},
                                         {"ab\xff", 80, "ab\xEF\xBF\xBD"},
                                         {"aé", 2, "a"},
                                         {"\x01\x02x", 80, "x"}})
    EXPECT_EQ(pdocClip(c.in, c.max), c.out) << c.in;
}

}  // namespace
}  // namespace tessary::portaloffice
