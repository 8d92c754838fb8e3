// The office's quote links and quote e-mail through the running dispatch program: who links, the
// link's refusals, what the e-mail route refuses (leaving no file), its subject and message rules,
// the buttons and their key, the product documents beside the job, and the sender's health.

#include <chrono>
#include <filesystem>
#include <set>

#include "shared/company/company.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/mailout/mailout.h"
#include "shared/proddocs/proddocs.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

using namespace std::chrono_literals;
namespace it = invoicepdf::testing;

// A day as yyyy-mm-dd, days from today on this computer's calendar.
std::string dayFromToday(int days) {
  // Counts in steps of 86400 seconds from now, so -1 gives yesterday and 30 a day next month or
  // so; the date takes ten characters and its end mark, which fits the buffer.
  std::time_t t = std::time(nullptr) + days * 86400;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Gives each test two customers, two work orders for acme and one for zeta, and four quotes in
// different states, next to a sender that has just checked in. Tests then change the sender's
// status or a stored quote to reach the case they want, and read the results back from the files
// on disk.
class QuoteOffice : public SignedInTest {
 protected:
  void SetUp() override {
    SignedInTest::SetUp();
    // A fatal failure inside the base SetUp only leaves that function, so it is checked here
    // before the data is written for a program that may not be running.
    ASSERT_FALSE(HasFailure());
    it::writeDataFolder(data());
    writeFile(data() / "systems/acme.json", R"({"id":"acme","customer":"Acme"})");
    writeFile(data() / "systems/zeta.json", R"({"id":"zeta","customer":"Zeta"})");
    writeFile(data() / "zuriredu/orders/o1001.json", R"({"id":"o1001","no":"1001","systemId":"acme","status":"new"})");
    writeFile(data() / "zuriredu/orders/o1002.json", R"({"id":"o1002","no":"1002","systemId":"acme","status":"new"})");
    writeFile(data() / "zuriredu/orders/o2001.json", R"({"id":"o2001","no":"2001","systemId":"zeta","status":"new"})");
    // Four states: 1042 is open for another 30 days and takes most of the requests, 1043 was made
    // from a work order, 1044 is cancelled and 1045 ran out yesterday.
    quote("Q-26-1042", R"("status":"draft","systemId":"acme","validUntil":")" + dayFromToday(30) + "\"");
    quote("Q-26-1043", R"("status":"sent","systemId":"acme","fromOrder":"o1001","orderId":"o1001")");
    quote("Q-26-1044", R"("status":"cancel","systemId":"acme")");
    quote("Q-26-1045", R"("status":"sent","systemId":"acme","validUntil":")" + dayFromToday(-1) + "\"");
    senderAt(0s);
  }
  // The members text is spliced between two commas, so it must hold at least one complete JSON
  // member and no comma at either end. The line's 2.5 x 1999 cents is 4997.5, stored as 4998 in
  // both the amount and the total.
  void quote(const std::string& id, const std::string& members) {
    writeFile(data() / "zuriredu/quotes" / (id + ".json"),
              R"({"id":")" + id + R"(","no":")" + id + R"(","cust":{"name":"Acme"},"total":4998,)" + members +
                  R"(,"lines":[{"text":"Rekey","qty":2.5,"price":1999,"amount":4998}]})");
  }
  json::Value stored(const std::string& id) const {
    return parsed(readFile(data() / "zuriredu/quotes" / (id + ".json")));
  }
  fs::path box() const { return data() / "zuriredu/mailout"; }
  // Rewrites the sender's status as if it was made that long ago. Leaving out respondUrl means
  // there is no public address for quote links, and so no buttons.
  void senderAt(std::chrono::seconds ago, const std::string& respondUrl = "") { writeSenderStatus(box(), ago, true, "", respondUrl); }
  std::set<std::string> queued() const { return outboxFiles(box()); }
  json::Value job(const std::string& id) const { return parsed(readFile(box() / (id + ".json"))); }
  Answer email(const std::string& body) const { return post("/api/quote/email", body); }
  Answer link(const std::string& body) const { return post("/api/quote/link", body); }
};

TEST_F(QuoteOffice, TheSignedInOperatorLinksAndTheRulesRefuse) {
  // Saved while the fixture's first operator is still signed in; the sign-in below then makes Ann
  // the one the later requests are recorded under.
  Answer saved = post("/api/operators/save",
                      R"({"name":"Ann","user":"ann","pw":"secret-pass","perm":{"quotes":{"see":true,"edit":true}}})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  ASSERT_TRUE(program_->signIn("ann", "secret-pass"));

  // The body's name is no one's: the session's operator is recorded.
  Answer a = link(R"({"id":"Q-26-1042","orderId":"o1001","by":"Mallory"})");
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value answer = parsed(a.body);
  EXPECT_EQ(answer["quote"]["orderId"].str(), "o1001");
  EXPECT_FALSE(answer["rev"].str().empty());
  json::Value q = stored("Q-26-1042");
  EXPECT_EQ(q["updatedBy"].str(), "Ann (dispatch)");
  ASSERT_FALSE(q["history"].array().empty());
  EXPECT_EQ(q["history"].array().back().memberText("note"), "Linked to work order #1001");

  // Both orders belong to acme, so the link may move. The note shows the orders' numbers ("1002"),
  // not their ids ("o1002"), and a blank name in the body changes the operator no more than
  // "Mallory" did.
  Answer moved = link(R"({"id":"Q-26-1042","orderId":"o1002","by":"  "})");
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(stored("Q-26-1042")["history"].array().back().memberText("note"), "Linked to work order #1002 (was #1001)");
  EXPECT_EQ(stored("Q-26-1042")["updatedBy"].str(), "Ann (dispatch)");

  // The table separates an order of another customer, one that doesn't exist and an id shaped like
  // a path, each with its own sentence. A request without orderId is a bad request, whereas an
  // empty orderId, used further down, is a valid way to unlink.
  struct Case {
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {R"({"id":"Q-26-1043","orderId":"o1002"})", 409, "This quote was made for a work order - it's already linked to it."},
      {R"({"id":"Q-26-1042","orderId":"o2001"})", 409, "That work order is for a different customer than the quote."},
      {R"({"id":"Q-26-1042","orderId":"o9999"})", 409, "That work order isn't on file any more."},
      {R"({"id":"Q-26-1042","orderId":"../x"})", 409, "bad work order"},
      {R"({"id":"Q-26-1042"})", 400, "bad request"},
      {R"({"id":"Q-26-1042","orderId":"o1001","by":")" + std::string(5000, 'x') + "\"}", 400, "bad request"},
  };
  for (const auto& c : cases) {
    Answer got = link(c.body);
    EXPECT_EQ(got.status, c.status) << c.body.substr(0, 80);
    EXPECT_EQ(parsed(got.body)["error"].str(), c.error) << c.body.substr(0, 80);
  }
  // The link made by the move above must still stand after six refusals, three of which named this
  // quote with another order's id.
  EXPECT_EQ(stored("Q-26-1042")["orderId"].str(), "o1002") << "a refusal changes nothing";
  EXPECT_EQ(program_->get("/api/quote/link").status, 405);

  Answer off = link(R"({"id":"Q-26-1042","orderId":""})");
  ASSERT_EQ(off.status, 200) << off.body;
  // Unlinking removes the member altogether instead of storing an empty text, so find gives null.
  EXPECT_EQ(stored("Q-26-1042").find("orderId"), nullptr);
  EXPECT_EQ(stored("Q-26-1042")["history"].array().back().memberText("note"), "Unlinked from work order #1002");
}

TEST_F(QuoteOffice, RefusalsLeaveNothingInTheOutbox) {
  // One address over the limit of ten.
  const std::string eleven = "1@x.co 2@x.co 3@x.co 4@x.co 5@x.co 6@x.co 7@x.co 8@x.co 9@x.co 10@x.co 11@x.co";
  // The sender is fresh from SetUp, so these refusals come from the request or the quote and not
  // from the sender. Separators alone count as no address, and an id in lower case is a bad
  // request, while a well-formed id with no stored quote is a 404.
  struct Case {
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {R"({"id":"Q-26-1042","to":",, ,"})", 400, "Type the customer's email address."},
      {R"({"id":"Q-26-1042","to":"   "})", 400, "Type the customer's email address."},
      {R"({"id":"Q-26-1042","to":"x@y"})", 400, "\"x@y\" isn't an email address."},
      {R"({"id":"Q-26-1042","to":")" + eleven + "\"}", 400, "Ten addresses at most."},
      {R"({"id":"q-26-1042","to":"a@b.com"})", 400, "Bad request."},
      {R"({"id":"Q-26-1042","to":5})", 400, "Bad request."},
      {R"({"id":"Q-26-1044","to":"a@b.com"})", 400, "This quote is cancelled."},
      {R"({"id":"Q-26-1099","to":"a@b.com"})", 404, "Quote Q-26-1099 wasn't found - save it first."},
  };
  for (const auto& c : cases) {
    Answer got = email(c.body);
    EXPECT_EQ(got.status, c.status) << c.body;
    EXPECT_EQ(parsed(got.body)["error"].str(), c.error) << c.body;
  }
  EXPECT_EQ(program_->send("PUT", "/api/quote/email", "{}").status, 405);

  // A sender whose status is three minutes old hasn't checked in: nothing is queued.
  senderAt(180s);
  Answer stale = email(R"({"id":"Q-26-1042","to":"a@b.com"})");
  EXPECT_EQ(stale.status, 503);
  EXPECT_NE(parsed(stale.body)["error"].str().find("hasn't checked in since"), std::string::npos) << stale.body;
  EXPECT_FALSE(parsed(stale.body)["rv"]["alive"].asBool());
  // Covers the whole table above as well as the stale sender, since the outbox isn't emptied in
  // between.
  EXPECT_EQ(queued(), std::set<std::string>{});

  // The dialog's check: the sender and why there are no buttons.
  senderAt(0s, "https://quotes.shop.test/");
  struct Check {
    std::string id;
    int status;
    bool buttons;
    std::string text;  // the why, or the error
  } checks[] = {
      {"Q-26-1042", 200, true, ""},
      {"Q-26-1045", 200, false,
       "This quote is past its Valid until date - change Valid until to send it with Accept / Decline buttons."},
      {"Q-26-1099", 404, false, "Quote Q-26-1099 wasn't found - save it first."},
      {"..%2Fx", 400, false, "bad id"},
  };
  // The last id decodes to "../x" and is refused for its form. A 200 explains missing buttons in
  // "why", which is empty when there are buttons; the other answers carry "error".
  for (const auto& c : checks) {
    Answer got = program_->get("/api/quote/email?id=" + c.id);
    EXPECT_EQ(got.status, c.status) << c.id;
    json::Value v = parsed(got.body);
    EXPECT_EQ(v["buttons"].asBool(), c.buttons) << c.id;
    EXPECT_EQ(c.status == 200 ? v["why"].str() : v["error"].str(), c.text) << c.id;
    if (c.status == 200) {
      EXPECT_TRUE(v["rv"]["alive"].asBool()) << c.id;
    }
  }
  // Asking for the check alone queues nothing.
  EXPECT_EQ(queued(), std::set<std::string>{});
}

TEST_F(QuoteOffice, QueuesThePDFTheButtonsAndTheDocuments) {
  senderAt(0s, "https://quotes.shop.test/");
  // Stores a small document whose content differs by name. It returns a value, so it can't use
  // ASSERT; a failed save is reported and gives an empty id instead of reading a missing result.
  auto doc = [&](const std::string& name) {
    auto d = proddocs::prodSave(data().string(), name, "", "Ann", "%PDF-1.4 " + name);
    EXPECT_TRUE(d) << name;
    return d ? d->id : std::string();
  };
  std::string first = doc("first.pdf"), third = doc("third.pdf");
  json::Value q = stored("Q-26-1042");
  json::Value& list = q.set("prodDocs", json::Value::newArray());
  // The middle id belongs to no stored document, to show that a lost one is passed over and the
  // mail still goes out with the others.
  for (const auto& id : {first, std::string("pd0000000000gone"), third}) list.push(id);
  replaceFile(data() / "zuriredu/quotes/Q-26-1042.json", json::encode(q));

  // A subject typed over two lines arrives as one; the message is cut on a character's boundary.
  std::string message = "Hello Acme,\n\nHere is your quote.\n\nThanks,\nAnn";
  // The padding brings the message to 19998 bytes, é fills the last two and the three bytes of €
  // lie wholly past the limit.
  message += std::string(20000 - message.size() - 2, 'x') + "é€";  // é ends at byte 20000
  json::Value body = json::Value::newObject();
  body.set("id", "Q-26-1042");
  body.set("to", "buyer@acme.test; boss@acme.test");
  body.set("subject", "Your quote\r\nBcc: evil@x.test");
  body.set("body", message);
  Answer a = email(json::encode(body));
  ASSERT_EQ(a.status, 200) << a.body;
  json::Value answer = parsed(a.body);
  EXPECT_TRUE(answer["buttons"].asBool());
  std::string id = answer["mail"].str();
  ASSERT_TRUE(mailout::mailID(id)) << a.body;
  // A document's file number follows its place in the quote's list: the first is 3 and the third
  // is 5, so the lost second leaves 4 unused. The quote's own PDF is 1.
  EXPECT_EQ(queued(), (std::set<std::string>{id + ".json", id + "-1.pdf", id + "-3.pdf", id + "-5.pdf"}));

  // SetUp stored the quote without a key, so this one was made by the sending. It has to be read
  // afterwards to build the address the customer gets.
  std::string key = stored("Q-26-1042")["respondKey"].str();
  ASSERT_FALSE(key.empty()) << "the answer key is kept on the quote";
  std::string address = "https://quotes.shop.test/q/Q-26-1042/" + key;
  json::Value j = job(id);
  EXPECT_EQ(j["kind"].str(), "quote");
  EXPECT_EQ(j["quote"].str(), "Q-26-1042");
  // The carriage return and the line feed each become a space, hence two spaces; the typed Bcc
  // stays plain subject text, and the job still has just two recipients.
  EXPECT_EQ(j["subject"].str(), "Your quote  Bcc: evil@x.test");
  EXPECT_EQ(j["to"].array().size(), 2u);
  // This test never signs in as Ann, so the sender of the mail is the fixture's own operator; the
  // "Ann" given to the document store plays no part.
  EXPECT_EQ(j["by"].str(), "Admin");
  EXPECT_EQ(j["app"].str(), "Tessary Zuriredu 3.102");
  EXPECT_NE(j["body"].str().find(address), std::string::npos);
  EXPECT_NE(j["html"].str().find(address), std::string::npos);
  std::string plain = j["body"].str();
  EXPECT_EQ(plain.find("€"), std::string::npos) << "cut at 20000 bytes";
  EXPECT_NE(plain.find("é"), std::string::npos) << "a whole character below the cut stays";
  ASSERT_EQ(j["files"].array().size(), 3u);
  EXPECT_EQ(j["files"].at(0).memberText("name"), "Q-26-1042.pdf");
  EXPECT_EQ(j["files"].at(1).memberText("name"), "first.pdf");
  // The list in the job is closed up, so index 2 holds the third document although its file number
  // is 5.
  EXPECT_EQ(j["files"].at(2).memberText("file"), id + "-5.pdf");
  std::string pdfText = it::fold(pdf::testing::pdftotext(readFile(box() / (id + "-1.pdf"))));
  EXPECT_NE(pdfText.find("Q-26-1042"), std::string::npos);
}

TEST_F(QuoteOffice, WithoutButtonsTheMessageGoesAsTyped) {
  // Each case lacks one of the two things buttons need: 1045 has an address but is past its date,
  // 1042 is still valid but has no address.
  struct Case {
    std::string quote, respondUrl;
  } cases[] = {
      {"Q-26-1045", "https://quotes.shop.test/"},  // past its Valid until day
      {"Q-26-1042", ""},                           // customer quote links off
  };
  std::string company = company::companyName(company::companyInfo(data().string()));
  for (const auto& c : cases) {
    senderAt(0s, c.respondUrl);
    // The subject holds only blanks and a line break, which counts as empty, so the job gets the
    // default built from the quote's number and the company's name.
    Answer a = email(R"({"id":")" + c.quote + R"(","to":"a@b.com","subject":" \r\n","body":"See attached.\nThanks"})");
    ASSERT_EQ(a.status, 200) << c.quote << " " << a.body;
    EXPECT_FALSE(parsed(a.body)["buttons"].asBool()) << c.quote;
    json::Value j = job(parsed(a.body)["mail"].str());
    // Compared whole, not searched, so a link or any other added text would fail here.
    EXPECT_EQ(j["body"].str(), "See attached.\nThanks") << c.quote;
    EXPECT_EQ(j["subject"].str(), "Quote " + c.quote + " from " + company) << c.quote;
    EXPECT_EQ(stored(c.quote).find("respondKey"), nullptr) << c.quote << ": no key without buttons";
  }
}

}  // namespace
}  // namespace tessary::zuriredu::testing
