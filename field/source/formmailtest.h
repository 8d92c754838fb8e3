#pragma once
// The fixture of the phones' form e-mails as a process: a data folder with Ann Lee (who has an
// operator e-mail) and the records a test writes, a real SMTP peer with STARTTLS, and the field
// program started with its mail set up (or not), Ann signed in.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/json/json.h"
#include "shared/mail/testpeer.h"
#include "shared/mail/testsupport.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::field::testing {

class FormMailTest : public ::testing::Test {
 protected:
  // The records of the test, written before the program starts.
  virtual void records() = 0;

  void SetUp() override {
    root_ = tmp_.path();
    tessary::testing::prepareRoot(root_);
    data_ = (root_ / "data").string();
    records();
    writeAnnWithMail(root_ / "data");
    ca_ = mail::testing::makeTestCA(root_);
    smtp_ = std::make_unique<mail::testing::Peer>(
        PEERS_SCRIPT, root_ / "smtp",
        std::vector<std::string>{"aiosmtpd", "--cert", ca_.certFile.string(), "--key", ca_.keyFile.string(), "--tls",
                                 "starttls", "--user", "office@shop.test", "--password", "app-pass-1"});
    ASSERT_GT(smtp_->port(), 0);
  }
  void TearDown() override {
    if (field_) field_->stop();
  }
  // The field program, its mail set up with the password given ("" for no mail).
  void start(const std::string& pass) {
    if (field_) field_->stop();
    std::filesystem::path home = root_ / ("home" + std::to_string(++starts_));
    tessary::testing::prepareRoot(home);
    std::string cfg = R"({"dataDir": ")" + data_ + "\"";
    if (!pass.empty())
      cfg += R"(, "mail": {"host":"localhost","port":)" + std::to_string(smtp_->port()) +
             R"(,"user":"office@shop.test","pass":")" + pass + R"(","from":"office@shop.test"})";
    tessary::testing::writeFile(home / "appdata/TessaryRovarin/field.json", cfg + "}");
    int offset = tessary::testing::freePortAbove(FieldProgram::kBasePort + 40, 10) - FieldProgram::kBasePort;
    field_ = std::make_unique<FieldProgram>(FIELD_PROGRAM, home, offset, std::vector<std::string>{"--background"},
                                            std::vector<std::string>{"SSL_CERT_FILE=" + ca_.caFile.string()});
    ASSERT_TRUE(field_->waitReady());
    cookie_ = phoneSignIn(field_->port(), "ann lee", "246810");
    ASSERT_FALSE(cookie_.empty());
  }
  tessary::testing::Answer call(const std::string& target, const std::string& method = "GET", const std::string& body = "") const {
    return tessary::testing::http(field_->port(),
                                  {.method = method, .target = target, .headers = {{"Cookie", cookie_}, {"X-WDL", "1"}}, .body = body});
  }

  // What the peer got as its message n: the PDF attachment (its file name checked), the text
  // without CRs, and the subject (empty when the message has none).
  struct Received {
    json::Value msg;
    std::string pdf, text, subject;
    bool hasSubject = false;
  };
  Received received(int n, const std::string& pdfName) const {
    Received r;
    r.msg = smtp_->message(n);
    std::vector<json::Value> parts;
    mail::testing::leaves(r.msg["tree"], parts);
    for (const auto& p : parts) {
      if (p["filename"].isString()) {
        EXPECT_EQ(p["filename"].str(), pdfName);
        r.pdf = mail::testing::partData(p);
      } else if (p["type"].str() == "text/plain") {
        r.text = mail::testing::partData(p);
      }
    }
    std::erase(r.text, '\r');
    for (const auto& h : r.msg["headers"].array())
      if (h.at(0).str() == "Subject") {
        r.subject = h.at(1).str();
        r.hasSubject = true;
      }
    return r;
  }

  tessary::testing::TempDir tmp_;
  std::filesystem::path root_;
  std::string data_;
  mail::testing::TestCA ca_;
  std::unique_ptr<mail::testing::Peer> smtp_;
  std::unique_ptr<FieldProgram> field_;
  std::string cookie_;
  int starts_ = 0;
};

}  // namespace tessary::field::testing
