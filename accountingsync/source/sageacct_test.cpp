// The Sage Accounting adapter against the fake Sage Accounting over HTTPS on 127.0.0.1: the error
// reader, the business picked at sign-in, paged lists and how failures are sorted, contacts, sales
// invoices with their item accounts and no-tax rate, and customer receipts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "accountingsync/source/frame.h"
#include "accountingsync/source/payref.h"
#include "accountingsync/source/sagefixture_test.h"

namespace tessary::acctsync {
namespace {

using testing::Reply;

TEST(SageReaders, ErrorsAndReferences) {
  // Each pair is an answer and the text made from it. Entries are joined with "; ", and the source
  // follows in brackets unless it is empty or missing. A body that is not a list of errors gives
  // an empty text.
  const std::pair<const char*, const char*> errs[] = {
      {R"([{"$message":"msg","$source":"contact_id"},{"$message":"msg2","$source":""}])", "msg (contact_id); msg2"},
      {R"([{"$message":"only","$severity":"error"}])", "only"},
      {R"({"$message":"not a list"})", ""},
      {"[]", ""},
      {"<html>busy</html>", ""}};
  for (auto [body, want] : errs) EXPECT_EQ(sageErr(422, body), want) << body;

  // References within 25 characters keep the job's tag whole.
  struct Case {
    // The text for people, the memo that carries the job's tag, and the reference expected from
    // the two.
    std::string text, memo, want;
  };
  // The limit counts characters, not bytes: the 18 characters of [WD payment-o26-1] and a space
  // leave 6, and six é fit although they take 12 bytes. The tag is not repeated when the text
  // already ends in it. A tag of 24 characters leaves no room for text at all.
  const Case refs[] = {
      {"Check 12", "[WD invoice-o1]", "Check 12 [WD invoice-o1]"},
      // A bill payment's whole reference is 32 characters: its short form, with what room is left.
      {"by transfer [WD billpay-b260301090512k3x9qz]", "by transfer [WD billpay-b260301090512k3x9qz]", "by t [WD bp-01281109464f]"},
      {"Credit card 4411", "", "Credit card 4411"},
      {std::string(40, 'm'), std::string(40, 'm'), std::string(25, 'm')},
      {"", "[WD payment-o26-1]", "[WD payment-o26-1]"},
      // Too long whole: its short form, found again by the same look-up.
      {"Cash", "[WD payment-" + std::string(20, '9') + "]", "Cash [WD p-c3d6c0833862]"},
      {"ééééééééééééé", "[WD payment-o26-1]", "éééééé [WD payment-o26-1]"},
      {"Blanks for the shop", "[WD b260301090512k3x9qz]", "[WD b260301090512k3x9qz]"}};
  for (const auto& c : refs) EXPECT_EQ(sageReference(c.text, c.memo), c.want) << c.text;
}

TEST_F(Sage, SignInPicksTheLeadBusiness) {
  keys(R"({"sageacct":{"clientId":"s-1","clientSecret":"s-secret"}})");
  struct Case {
    const char* list;
    const char* want;  // the business id, or the error
  };
  // The lead business wins wherever it stands, and without one the first is taken. With two leads
  // the later one, C, is picked. An empty list is an error and leaves no business to choose.
  const Case cases[] = {
      {R"([{"id":"A","name":"A Ltd"},{"id":"B","name":"B Ltd","is_lead":true},{"id":"C","name":"C Ltd"}])", "B"},
      {R"([{"id":"A","name":"A Ltd","is_lead":false},{"id":"B","name":"B Ltd"}])", "A"},
      {R"([{"id":"A","name":"A Ltd"},{"id":"B","name":"B Ltd","is_lead":true},{"id":"C","name":"C Ltd","is_lead":true}])", "C"},
      {"[]", "no Sage business was allowed"}};
  for (const auto& c : cases) {
    fake_->businesses(SJ(c.list));
    // A new token set for each case, so that a business picked in an earlier one can't pass for
    // the result of this one. The expiry an hour ahead keeps the token from counting as expired.
    TokenSet t;
    t.Access = "acc-0";
    t.Refresh = "ref-0";
    t.Expiry = now() + std::chrono::hours(1);
    Status st = sagePickBusiness(t);
    EXPECT_EQ(st ? t.Tenant : st.error().message(), c.want) << c.list;
  }
  // The look-up asks for no business of its own.
  for (const auto& h : fake_->http().hits("/v3.1/businesses")) EXPECT_FALSE(h.headers.has("X-Business"));

  registerSageAcct();
  // Walks through a sign-in as a browser would: the state is taken from the redirect of the start
  // page and handed back to the callback. The 6 skips "state=", and the state itself has 32
  // characters.
  auto signIn = [&] {
    std::string loc = get(handleOAuthStart, "/oauth/start?p=sageacct").headers().get("Location");
    std::string state = loc.substr(loc.find("state=") + 6, 32);
    return msgOf(get(handleOAuthCallback, "/oauth/callback?state=" + state + "&code=c"));
  };
  // The lead stands second, so taking the first business would connect the wrong one.
  fake_->businesses(SJ(R"([{"id":"other","name":"Other Ltd"},{"id":"biz-1","name":"Lead Locks","is_lead":true}])"));
  EXPECT_EQ(signIn(), "Connected to Sage Accounting - Lead Locks. The lists are being read now.");
  auto a = newSageAcct();
  ASSERT_TRUE(a) << a.error().message();
  ASSERT_TRUE((*a)->Company());
  // The business picked at sign-in must reach the later requests: an adapter made afterwards sends
  // its id in the header and asks for that business by id.
  EXPECT_EQ(fake_->http().hits("/v3.1/businesses/biz-1").back().headers.get("X-Business"), "biz-1");

  // None allowed: the set stays without a business, and the ledger isn't connected until one is.
  fake_->businesses(SJ("[]"));
  EXPECT_EQ(signIn(), "Connected to Sage Accounting, but couldn't read the business: no Sage business was allowed");
  a = newSageAcct();
  // The missing business counts as offline, so jobs wait for a new sign-in instead of failing one
  // by one.
  ASSERT_FALSE(a);
  EXPECT_TRUE(isOffline(a.error()));
  EXPECT_EQ(a.error().message(), "not connected to Sage Accounting yet - click Connect on the Tessary_Accounting_Sync page");
}

TEST_F(Sage, ListsArePagedByNumberAndReadWhole) {
  auto a = open();
  ASSERT_TRUE(a);
  // The loop adds 449 contacts to the one already there. The 450 are read as pages of 200, 200 and
  // 50, which makes three requests.
  for (int n = 1; n < 450; ++n) fake_->add("contacts", SJ(R"({"name":"C)" + std::to_string(n) + R"("})"));
  auto rows = a->all("contacts");
  ASSERT_TRUE(rows) << rows.error().message();
  EXPECT_EQ(rows->size(), 450u);
  auto reads = fake_->reads("contacts");
  ASSERT_EQ(reads.size(), 3u);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(reads[n].raw, "items_per_page=200&page=" + std::to_string(n + 1));
    EXPECT_EQ(reads[n].headers.get("X-Business"), "biz-1");
  }
  fake_->http().clearHits();
  // The caller's filters are sorted in among the paging parameters, and their values are encoded:
  // the apostrophe becomes %27, a space + and the ampersand %26. Unencoded, the ampersand would
  // end the search text early.
  ASSERT_TRUE(a->all("contacts", {{"search", "O'Neil & Co"}, {"attributes", "name"}}));
  EXPECT_EQ(fake_->reads("contacts").front().raw, "attributes=name&items_per_page=200&page=1&search=O%27Neil+%26+Co");

  // A page that names a next page but holds nothing ends the list.
  fake_->http().queue({.body = R"({"$items":[],"$next":"/v3.1/ledger_accounts?page=2"})", .match = "/ledger_accounts"});
  rows = a->all("ledger_accounts");
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
  // One request shows that an empty page ends the list even though it names a next one. Going on
  // would risk asking for empty pages up to the limit.
  EXPECT_EQ(fake_->reads("ledger_accounts").size(), 1u);

  // A 404 is an empty page: the pages before it are kept.
  fake_->failPage("contacts", 2, 404);
  rows = a->all("contacts");
  ASSERT_TRUE(rows);
  // The first page's 200 contacts remain, and the 404 on page 2 counts as the end of the list and
  // not as a failure.
  EXPECT_EQ(rows->size(), 200u);

  // An error on page 3 drops the 400 read before it.
  fake_->failPage("contacts", 3, 422, R"([{"$message":"page out of range","$source":"page"}])");
  rows = a->all("contacts");
  // Unlike a 404, a refusal gives an error and no rows, so a caller can't take the first 400
  // contacts for the whole list.
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().message(), "Sage Accounting: page out of range (page)");
  // The refusal is not a sign that Sage is away, so it must not be sorted with the failures that
  // stop a pass.
  EXPECT_FALSE(isOffline(rows.error()));

  // A list that never ends is read to page 499, asked by number, and the log says it was cut.
  fake_->endless("tax_rates");
  fake_->http().clearHits();
  rows = a->all("tax_rates");
  ASSERT_TRUE(rows);
  // The endless list gives one row a page, so 499 rows stand for 499 pages. The limit is what ends
  // the loop here, as no page is the last.
  EXPECT_EQ(rows->size(), 499u);
  reads = fake_->reads("tax_rates");
  ASSERT_EQ(reads.size(), 499u);
  EXPECT_EQ(reads.back().query.at("page"), "499");
  // Reads the whole log as one text, so that the message is found wherever it stands among other
  // entries.
  std::ifstream log(logPath());
  std::string logged(std::istreambuf_iterator<char>(log), {});
  EXPECT_NE(logged.find("Sage Accounting: the list tax_rates was cut after 499 pages"), std::string::npos) << logged;
}

TEST_F(Sage, BusyDownAndUnreachableAreOffline) {
  auto a = open();
  ASSERT_TRUE(a);
  // Five busy answers are queued, where the 500 below needs one. Both end up offline, with their
  // own wording.
  for (int n = 0; n < 5; ++n) fake_->http().queue({.status = 429, .match = "/contacts"});
  auto f = a->FindCustomer("Beta Co");
  ASSERT_FALSE(f);
  EXPECT_TRUE(isOffline(f.error()));
  EXPECT_EQ(f.error().message(), "Sage Accounting is busy (429) - trying again later");
  fake_->http().queue({.status = 500, .match = "/sales_invoices"});
  auto g = a->GetInvoice("si-1");
  ASSERT_FALSE(g);
  EXPECT_TRUE(isOffline(g.error()));
  EXPECT_EQ(g.error().message(), "Sage Accounting is having trouble (500) - trying again later");
  // A refusal of the record is the job's own error.
  fake_->http().queue({.status = 422, .body = "not json at all", .match = "/businesses"});
  // The body can't be read as a list of errors, so its own text goes into the message instead of
  // leaving it empty.
  auto c = a->Company();
  ASSERT_FALSE(c);
  EXPECT_FALSE(isOffline(c.error()));
  EXPECT_EQ(c.error().message(), "Sage Accounting: not json at all");
  // Stopping the server makes the connection itself fail. It has to come last in the test, since
  // nothing can answer after it.
  fake_->http().stop();
  auto b = a->GetBill("pi-1");
  ASSERT_FALSE(b);
  EXPECT_TRUE(isOffline(b.error()));
  // The reason in the brackets comes from the system and can differ, so the start of the message
  // is compared and no more.
  EXPECT_TRUE(b.error().message().starts_with("can't reach Sage Accounting (")) << b.error().message();
}

TEST_F(Sage, ContactsFoundAndMade) {
  auto a = open();
  ASSERT_TRUE(a);
  // A hundred characters but 200 bytes, so a cut that counted bytes would show in the search text.
  std::string hundred;
  for (int n = 0; n < 100; ++n) hundred += "é";
  fake_->add("contacts", SJ(R"({"id":"c-mixed","name":"Mixed Case Ltd","contact_types":[{"id":"CUSTOMER"}]})"));
  // The name is blanks, so the contact can be found by displayed_as alone.
  fake_->add("contacts", SJ(R"({"id":"c-shown","name":"  ","displayed_as":"Shown Name","contact_types":[{"id":"CUSTOMER"}]})"));
  fake_->add("contacts", SJ(R"({"id":"c-long","name":")" + hundred + R"(","contact_types":[{"id":"CUSTOMER"}]})"));
  fake_->add("contacts", SJ(R"({"id":"v-1","name":"Lock Supply","contact_types":[{"id":"VENDOR"}]})"));
  struct Case {
    std::string name, id, fullName;
  };
  // A match ignores case and gives the name as Sage spells it. The third name has 120 characters
  // and must find the contact whose name is its first 100. Lock Supply exists but is a vendor, so
  // a customer of that name isn't found.
  const Case finds[] = {{"mixed case LTD", "c-mixed", "Mixed Case Ltd"},
                        {"Shown Name", "c-shown", "Shown Name"},
                        {hundred + "éééééééééééééééééééé", "c-long", hundred},
                        {"Lock Supply", "", ""},
                        {"Nobody", "", ""}};
  for (const auto& c : finds) {
    auto f = a->FindCustomer(c.name);
    ASSERT_TRUE(f) << c.name << ": " << f.error().message();
    // Id and name are put into one text, and a contact not found becomes an empty text, so one
    // comparison covers both outcomes.
    EXPECT_EQ(*f ? (*f)->listID + "|" + (*f)->fullName : "", c.id.empty() ? "" : c.id + "|" + c.fullName) << c.name;
  }
  auto reads = fake_->reads("contacts");
  // The third case's request: the name was cut to 100 characters before it was sent. Index 2
  // relies on each look-up before it making a single request for contacts.
  EXPECT_EQ(reads[2].query.at("search"), hundred);
  EXPECT_EQ(reads[2].query.at("contact_type_id"), "CUSTOMER");
  EXPECT_EQ(reads[2].query.at("attributes"), "name");
  auto v = a->FindVendor("lock supply");
  ASSERT_TRUE(v && *v);
  EXPECT_EQ((*v)->listID, "v-1");

  struct Made {
    const char* job;
    const char* contact;  // the contact as sent, without its name and types
  };
  // An address with nothing in it is left out, but one filled part brings its five members, the
  // others empty. The contact person is named from first and last name, else from contact, else by
  // the customer's own name. With no person, phone or email there is no contact person.
  const Made made[] = {
      {R"({"name":"  Ann's Keys  ","firstName":"Ann","lastName":"Lee",
          "billTo":{"addr1":"","addr2":"","city":"","state":"","postalCode":""}})",
       R"({"main_contact_person":{"email":"","name":"Ann Lee","telephone":""}})"},
      {R"({"name":"Bare","firstName":" ","billTo":{"addr1":""}})", "{}"},
      {R"({"name":"Bob's","contact":"Bob","phone":"555-0100","billTo":{"city":"Springfield"}})",
       R"({"main_address":{"address_line_1":"","address_line_2":"","city":"Springfield","postal_code":"","region":""},)"
       R"("main_contact_person":{"email":"","name":"Bob","telephone":"555-0100"}})"},
      {R"({"name":"Mail Only","email":"m@example.com"})",
       R"({"main_contact_person":{"email":"m@example.com","name":"Mail Only","telephone":""}})"}};
  for (const auto& m : made) {
    auto c = a->AddCustomer(SJ(m.job));
    ASSERT_TRUE(c) << m.job << ": " << c.error().message();
    json::Value sent = fake_->sent("POST", "/contacts")["contact"];
    EXPECT_EQ(sent.memberText("name"), c->fullName);
    EXPECT_EQ(json::encode(sent["contact_type_ids"]), R"(["CUSTOMER"])");
    // Name and types have been checked by now and are taken out, so what remains can be compared
    // whole with the expected text.
    sent.erase("name");
    sent.erase("contact_type_ids");
    EXPECT_EQ(json::encode(sent), m.contact) << m.job;
  }
  EXPECT_EQ(fake_->rows("contacts").back().memberText("name"), "Mail Only");
  auto added = a->AddCustomer(SJ(R"({"name":"  Ann's Keys  "})"));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->fullName, "Ann's Keys");

  auto ven = a->AddVendor(SJ(R"({"name":"Pin Co","phone":"555-0111","companyName":"Pin Company","account":"77"})"));
  ASSERT_TRUE(ven) << ven.error().message();
  json::Value sent = fake_->sent("POST", "/contacts")["contact"];
  // The job's companyName and account have no place in the contact and are not sent. With no
  // contact given, the vendor's own name is used for the person.
  EXPECT_EQ(json::encode(sent), R"({"contact_type_ids":["VENDOR"],"main_contact_person":{"email":"","name":"Pin Co",)"
                                R"("telephone":"555-0111"},"name":"Pin Co"})");

  // Sage's refusal in its words.
  auto bad = a->AddCustomer(SJ(R"({"name":"   "})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "Sage Accounting: can't be blank (name)");
}

// Puts an invoice job together from JSON text. more is either empty or a run of members that ends
// with a comma, as "lines" follows it directly. A member in it that repeats an earlier one, such
// as refNumber, takes that one's place.
json::Value invoiceJob(const std::string& more, const std::string& lines) {
  return SJ(R"({"refNumber":"1001","txnDate":"2026-03-01","customer":{"listID":"cust-beta","fullName":"Beta Co"},)" + more +
            R"("lines":)" + lines + "}");
}

// One taxable product with a blank description and one untaxed service. They come to 100 + 2 * 25
// = 150, the subtotal that the tests count on.
const char* kTwoLines = R"([
    {"item":{"listID":"product:7","fullName":"Pin"},"desc":"  ","qty":1,"rate":100,"amount":100,"taxable":true},
    {"item":{"listID":"service:9","fullName":"Rekey"},"desc":"Rekey back door","qty":2,"rate":25,"amount":50,
     "taxable":false}])";

TEST_F(Sage, InvoicesLinesAccountsAndTaxRates) {
  auto a = open();
  ASSERT_TRUE(a);
  std::string ref30(30, 'R');
  auto inv = a->AddInvoice(invoiceJob(R"("salesTaxItem":{"listID":"STANDARD","fullName":"Standard"},"poNumber":"1234",
      "memo":"M","refNumber":")" + ref30 + R"(","billTo":{"addr1":"","addr2":"","city":"","state":"","postalCode":""},)",
                                      kTwoLines));
  ASSERT_TRUE(inv) << inv.error().message();
  json::Value sent = fake_->sent("POST", "/sales_invoices")["sales_invoice"];
  // The number after "product:" or "service:" goes into product_id or service_id. The blank
  // description gives way to the item's name. The taxable line has the job's tax rate, the other
  // the no-tax rate.
  EXPECT_EQ(json::encode(sent["invoice_lines"]),
            R"([{"description":"Pin","ledger_account_id":"la-sales","product_id":"7","quantity":1,"tax_rate_id":"STANDARD",)"
            R"("unit_price":100},{"description":"Rekey back door","ledger_account_id":"la-sales","quantity":2,)"
            R"("service_id":"9","tax_rate_id":"ZERO","unit_price":25}])");
  EXPECT_EQ(sent.memberText("notes"), "PO / job # 1234\nM");
  // The 30-character number given in more has replaced 1001 and is cut to 25.
  EXPECT_EQ(sent.memberText("reference"), std::string(25, 'R'));
  EXPECT_EQ(sent.memberText("contact_id"), "cust-beta");
  EXPECT_EQ(sent.find("main_address"), nullptr);
  // Sage's own figures come back.
  EXPECT_DOUBLE_EQ(inv->Subtotal, 150);
  // 8.25 % of the taxable 100 is 8.25; the service line adds no tax. The total is 150 + 8.25 =
  // 158.25, and all of it is still owed.
  EXPECT_DOUBLE_EQ(inv->Tax, 8.25);
  EXPECT_DOUBLE_EQ(inv->Total, 158.25);
  EXPECT_DOUBLE_EQ(inv->Balance.value_or(-1), 158.25);
  EXPECT_EQ(inv->Customer.fullName, "Beta Co");

  // A customer that pays no tax: the no-tax rate on every line; the accounts and the rate were
  // asked for once.
  ASSERT_TRUE(a->AddInvoice(invoiceJob(R"("salesTaxItem":{"listID":"STANDARD"},"customerTaxCode":"Non","memo":"  ",)",
                                       kTwoLines)));
  sent = fake_->sent("POST", "/sales_invoices")["sales_invoice"];
  // The first line is marked taxable and the job names the STANDARD rate, but the customer's Non
  // goes before both.
  EXPECT_EQ(sent["invoice_lines"].at(0).memberText("tax_rate_id"), "ZERO");
  EXPECT_EQ(sent["invoice_lines"].at(1).memberText("tax_rate_id"), "ZERO");
  EXPECT_EQ(sent.memberText("notes"), "");
  // Two invoices with the same two items have gone out by now. A count of 1 means that the account
  // found for an item is kept for the adapter's later invoices.
  EXPECT_EQ(count("GET", "products/7"), 1u);
  EXPECT_EQ(count("GET", "services/9"), 1u);
  EXPECT_EQ(count("GET", "tax_rates"), 1u);

  // An item without a sales account fails the invoice naming it, before anything is posted.
  size_t posts = count("POST", "sales_invoices");
  // Three ways to have no account: an id that doesn't say product or service, a product without a
  // sales account, and a service that Sage doesn't have. The message names the item by its name,
  // or by its id when the name is empty.
  const std::pair<const char*, const char*> noAccount[] = {
      {R"({"listID":"REKEY","fullName":"Rekey"})", "Rekey"},
      {R"({"listID":"product:8","fullName":""})", "product:8"},
      {R"({"listID":"service:404","fullName":"Gone"})", "Gone"}};
  for (auto [item, named] : noAccount) {
    auto bad = a->AddInvoice(invoiceJob("", std::string(R"([{"item":)") + item + R"(,"qty":1,"rate":5}])"));
    ASSERT_FALSE(bad) << item;
    EXPECT_FALSE(isOffline(bad.error()));
    EXPECT_EQ(bad.error().message(),
              std::string("the item ") + named + " has no sales account in Sage Accounting - set one on the item in Sage");
  }
  EXPECT_EQ(count("POST", "sales_invoices"), posts);
  (void)a->AddInvoice(invoiceJob("", R"([{"item":{"listID":"product:8"},"qty":1,"rate":5}])"));
  // product:8 has now been on two invoices but was read once: the answer that an item has no
  // account is kept as well.
  EXPECT_EQ(count("GET", "products/8"), 1u);

  // A fresh adapter: an offline provider stops the pass instead of failing the invoice; any other
  // failure of the look-up is the item's missing account.
  auto b = newSageAcct();
  ASSERT_TRUE(b);
  for (int n = 0; n < 5; ++n) fake_->http().queue({.status = 503, .match = "/products/7"});
  auto off = (*b)->AddInvoice(invoiceJob("", kTwoLines));
  ASSERT_FALSE(off);
  EXPECT_TRUE(isOffline(off.error())) << off.error().message();
  // The adapter is the one that just met the 503, and it asks for the product again: a failure to
  // reach Sage is not kept as the item's answer.
  fake_->http().queue({.status = 403, .match = "/products/7"});
  off = (*b)->AddInvoice(invoiceJob("", kTwoLines));
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().message(), "the item Pin has no sales account in Sage Accounting - set one on the item in Sage");

  // No 0 % rate: the lines go without one, and the rates are asked for again until one is found.
  auto c = newSageAcct();
  ASSERT_TRUE(c);
  fake_->http().clearHits();
  // The percentage "n/a" is not a number and must not pass for 0, or the lines would go out with
  // the ODD rate.
  const char* onlyStandard = R"({"$items":[{"id":"STANDARD","percentage":"8.25"},{"id":"ODD","percentage":"n/a"}]})";
  fake_->http().queue({.body = onlyStandard, .match = "/tax_rates"});
  fake_->http().queue({.body = onlyStandard, .match = "/tax_rates"});
  ASSERT_TRUE((*c)->AddInvoice(invoiceJob("", kTwoLines)));
  sent = fake_->sent("POST", "/sales_invoices")["sales_invoice"];
  EXPECT_EQ(sent["invoice_lines"].at(0).find("tax_rate_id"), nullptr);
  EXPECT_EQ(sent["invoice_lines"].at(1).find("tax_rate_id"), nullptr);
  // Both lines of the first invoice need the no-tax rate, and each asks for it, as a search
  // without a result is not kept. That uses up the two queued answers.
  EXPECT_EQ(count("GET", "tax_rates"), 2u);
  ASSERT_TRUE((*c)->AddInvoice(invoiceJob("", kTwoLines)));
  ASSERT_TRUE((*c)->AddInvoice(invoiceJob("", kTwoLines)));
  EXPECT_EQ(fake_->sent("POST", "/sales_invoices")["sales_invoice"]["invoice_lines"].at(0).memberText("tax_rate_id"), "ZERO");
  // The second invoice makes the third request, meets the fake's own rates and finds ZERO. The
  // third invoice uses the rate that was kept, so the count stays at 3.
  EXPECT_EQ(count("GET", "tax_rates"), 3u);
  // The rates offline: the pass stops.
  auto d = newSageAcct();
  ASSERT_TRUE(d);
  fake_->http().queue({.status = 500, .match = "/tax_rates"});
  off = (*d)->AddInvoice(invoiceJob("", kTwoLines));
  ASSERT_FALSE(off);
  // Rates that can't be read are not the same as having no 0 % rate: the invoice is held back and
  // not sent without a rate.
  EXPECT_TRUE(isOffline(off.error()));
}

TEST_F(Sage, ReadingInvoicesAndTheCompany) {
  auto a = open();
  ASSERT_TRUE(a);
  // This invoice can be found by its invoice_number alone, since its reference is X. The text
  // "odd" among the payments is not an object and has to be passed over without losing the payment
  // beside it.
  fake_->add("sales_invoices", SJ(R"({"id":"si-a","reference":"X","invoice_number":"1001","date":"2026-02-01",
      "contact":{"id":"cust-beta","displayed_as":"Beta Co"},"net_amount":"50.00","tax_amount":"0.00","total_amount":"50.00",
      "outstanding_amount":"20.00","status":{"id":"PART_PAID"},"notes":"n",
      "payments_allocations":[{"id":"pay-0","amount":"30.00","date":"2026-02-02","reference":"Cash [WD payment-p0]"},"odd"]})"));
  fake_->add("sales_invoices", SJ(R"({"id":"si-v","reference":"1001","status":{"id":"VOID"},"outstanding_amount":"9"})"));
  fake_->add("sales_invoices", SJ(R"({"id":"si-b","reference":"1001","invoice_number":"SI-9","status":{"id":"UNPAID"}})"));
  fake_->add("sales_invoices", SJ(R"({"id":"si-c","reference":"10011","status":{"id":"UNPAID"}})"));
  auto found = a->FindInvoices("1001");
  ASSERT_TRUE(found) << found.error().message();
  // Two of the four match: si-a by invoice number and si-b by reference. si-v has the reference
  // but is void, and 10011 merely begins with 1001.
  ASSERT_EQ(found->size(), 2u);
  const InvInfo& i = (*found)[0];
  EXPECT_EQ(i.ID + " " + (*found)[1].ID, "si-a si-b");
  // RefNumber is taken from the reference, even though the search matched on the invoice number.
  EXPECT_EQ(i.RefNumber, "X");
  EXPECT_DOUBLE_EQ(i.Subtotal, 50);
  EXPECT_DOUBLE_EQ(i.Balance.value_or(-1), 20);
  EXPECT_EQ(i.Memo, "n");
  ASSERT_EQ(i.Payments.size(), 1u);
  EXPECT_DOUBLE_EQ(i.Payments[0].Amount, 30);
  EXPECT_NE(paymentWithRef(i.Payments, "[WD payment-p0]"), nullptr);
  EXPECT_EQ(fake_->reads("sales_invoices").back().query.at("attributes"), "all");

  // The id must stay one part of the path. If its slashes and dots were followed, the request
  // would come out at si-a and return an invoice that wasn't asked for.
  auto g = a->GetInvoice("gone/../si-a");
  ASSERT_TRUE(g) << g.error().message();
  EXPECT_FALSE(*g);
  g = a->GetInvoice("si-v");
  ASSERT_TRUE(g && *g);
  EXPECT_TRUE((*g)->Voided);
  // The stored record still says 9 is outstanding, but a void invoice owes nothing, so the balance
  // is 0.
  EXPECT_EQ((*g)->Balance, 0.0);
  // An answer without outstanding_amount doesn't say what is owed.
  fake_->add("sales_invoices", SJ(R"({"id":"si-n","reference":"1002","status":{"id":"UNPAID"},"total_amount":"9.00"})"));
  g = a->GetInvoice("si-n");
  ASSERT_TRUE(g && *g);
  // An empty balance means unknown, which is not the same as 0: a caller must not take this
  // invoice for paid.
  EXPECT_FALSE((*g)->Balance);

  auto co = a->Company();
  ASSERT_TRUE(co);
  EXPECT_EQ(co->first + " / " + co->second, "Fake Locks Ltd / Sage Accounting");
  // A name of blanks counts as missing, and another name, not the one in the answer, is used in
  // its place.
  fake_->businessName(" ");
  co = a->Company();
  ASSERT_TRUE(co);
  EXPECT_EQ(co->first, "Stored Biz Ltd");
}

TEST_F(Sage, ReceiptsToTheCentIntoTheDepositAccount) {
  auto a = open();
  ASSERT_TRUE(a);
  auto inv = a->AddInvoice(invoiceJob("", kTwoLines));
  ASSERT_TRUE(inv) << inv.error().message();
  json::Value pay = SJ(R"({"method":"check","refNumber":"12","txnDate":"2026-03-02","amount":12.125,
      "memo":"[WD invoice-o1]","methodRef":{"fullName":"Cheque"}})");
  // Two ways to have no account picked: no reference at all, and a reference with an empty id.
  // Both must be refused here, before a request is made, as the count of 0 below shows.
  for (const std::optional<QbRef>& none : {std::optional<QbRef>(), std::optional<QbRef>(QbRef{})}) {
    auto p = a->AddPayment({}, *inv, pay, none);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message(),
              "no bank account is picked for payments to go into - pick one on the Tessary_Accounting_Sync page");
  }
  EXPECT_EQ(count("POST", "contact_payments"), 0u);

  // The invoice's own customer goes before the one passed in, so the receipt is sent for cust-beta
  // and not for someone-else.
  auto p = a->AddPayment({"someone-else", ""}, *inv, pay, QbRef{"bank-1", "Checking"});
  ASSERT_TRUE(p) << p.error().message();
  json::Value sent = fake_->sent("POST", "/contact_payments")["contact_payment"];
  // 12.125 is rounded to 12.13 in the total and the allocation alike. The method has a name but no
  // id, so no payment_method_id is sent; "Check 12" comes from the method and the number, with the
  // tag after it.
  EXPECT_EQ(json::encode(sent), R"({"allocated_artefacts":[{"amount":12.13,"artefact_id":")" + inv->ID +
                                    R"("}],"bank_account_id":"bank-1","contact_id":"cust-beta","date":"2026-03-02",)"
                                    R"("reference":"Check 12 [WD invoice-o1]","total_amount":12.13,)"
                                    R"("transaction_type_id":"CUSTOMER_RECEIPT"})");
  // The posted payment is found again by its reference.
  auto again = a->GetInvoice(inv->ID);
  ASSERT_TRUE(again && *again);
  const LinkedPay* found = paymentWithRef((*again)->Payments, "[WD invoice-o1]");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ID, *p);
  // No line was taxed, so the invoice was for 150, and 150 - 12.13 leaves 137.87.
  EXPECT_DOUBLE_EQ((*again)->Balance.value_or(-1), 137.87);

  // A method Sage knows by id is named; the invoice's customer missing, the job's is used.
  InvInfo bare = *inv;
  bare.Customer = {};
  ASSERT_TRUE(a->AddPayment({"cust-beta", "Beta Co"}, bare,
                            SJ(R"({"amount":1,"methodRef":{"listID":"CHECK","fullName":"Cheque"}})"),
                            QbRef{"bank-1", ""}));
  sent = fake_->sent("POST", "/contact_payments")["contact_payment"];
  EXPECT_EQ(sent.memberText("payment_method_id"), "CHECK");
  EXPECT_EQ(sent.memberText("contact_id"), "cust-beta");
  // With no method, number or memo in the job, the name in methodRef is all there is for the
  // reference.
  EXPECT_EQ(sent.memberText("reference"), "Cheque");

  // Sage's error list in the job's result.
  fake_->http().queue({.status = 422,
                       .body = R"([{"$message":"msg","$source":"contact_id"},{"$message":"msg2","$source":""}])",
                       .match = "/contact_payments"});
  auto bad = a->AddPayment({}, *inv, pay, QbRef{"bank-1", ""});
  ASSERT_FALSE(bad);
  // The refusal belongs to this payment, so it must not count as offline, which would stop the
  // pass for the other jobs.
  EXPECT_FALSE(isOffline(bad.error()));
  EXPECT_EQ(bad.error().message(), "Sage Accounting: msg (contact_id); msg2");
}

}  // namespace
}  // namespace tessary::acctsync
