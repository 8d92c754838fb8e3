#pragma once
// The three programs that mount the office survey routes, started as processes on offset ports
// over one data folder, and called at their own prefix as their office pages call them.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared/json/json.h"
#include "shared/web/baseports.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/program.h"

namespace tessary::survey::testing {

namespace fs = std::filesystem;
using tessary::testing::Answer;
using tessary::testing::Call;

enum class Kind { Dispatch, KeyShop, Field };

inline const char* kindName(Kind k) {
  return k == Kind::Dispatch ? "dispatch" : k == Kind::KeyShop ? "key shop" : "setup page";
}

inline json::Value parsed(const std::string& body) { return json::parse(body).value_or(json::Value()); }
// Case texts of a test table: they must be JSON.
inline json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}
// A value as compared in tables: compact, unescaped.
inline std::string enc(const json::Value& v) { return json::encode(v, {.escapeHtml = false}); }

// One program (the binary of that kind) serving the survey routes, with root's folders and the
// data folder dataDir.
class Office {
 public:
  Office(Kind kind, const std::string& binary, const fs::path& root, const fs::path& dataDir) : kind_(kind) {
    std::string setting = "{\"dataDir\": \"" + dataDir.string() + "\"}";
    fs::create_directories(root / "config");
    switch (kind) {
      case Kind::Dispatch:
        tessary::testing::writeFile(root / "appdata/TessaryZuriredu/settings.json", setting);
        desk_ = std::make_unique<tessary::testing::Program>(
            root, tessary::testing::freeOffset(web::baseport::kDispatch, 3), std::vector<std::string>{},
            binary, web::baseport::kDispatch);
        prefix_ = "/api";
        actor_ = "Office (Tessary Zuriredu)";
        break;
      case Kind::KeyShop:
        tessary::testing::writeFile(root / "appdata/TessaryBitwell/settings.json", setting);
        desk_ = std::make_unique<tessary::testing::Program>(root, tessary::testing::freeOffset(web::baseport::kKeyShop),
                                                            std::vector<std::string>{}, binary,
                                                            web::baseport::kKeyShop);
        prefix_ = "/api";
        actor_ = "Office (Tessary Bitwell)";
        break;
      case Kind::Field:
        tessary::testing::writeFile(root / "appdata/TessaryRovarin/field.json", setting);
        field_ = std::make_unique<tessary::testing::ProgramUnderTest>(
            root, tessary::testing::freeOffset(web::baseport::kField, 3),
            tessary::testing::ProgramSpec{
                .binary = binary, .basePort = web::baseport::kField, .args = {"--background"}});
        prefix_ = "/admin/api";
        actor_ = "Office (Field Technician setup page)";
        break;
    }
  }

  // Started and, for the dispatch program, signed in.
  bool ready() {
    if (field_) return field_->waitReady();
    return desk_->waitReady() && (kind_ != Kind::Dispatch || desk_->signIn());
  }

  // One request to prefix + target.
  Answer call(const std::string& method, const std::string& target, const std::string& body = "",
              std::map<std::string, std::string> headers = {}) const {
    headers.emplace("X-WDL", "1");
    Call c{.method = method, .target = prefix_ + target, .headers = std::move(headers), .body = body};
    if (desk_) return tessary::testing::http(desk_->port(), desk_->withSession(std::move(c)));
    return tessary::testing::http(field_->port(), c);
  }
  Answer get(const std::string& target) const { return call("GET", target); }
  Answer post(const std::string& target, const std::string& body = "") const { return call("POST", target, body); }

  Kind kind() const { return kind_; }
  const std::string& actor() const { return actor_; }

 private:
  Kind kind_;
  std::string prefix_, actor_;
  std::unique_ptr<tessary::testing::Program> desk_;
  std::unique_ptr<tessary::testing::ProgramUnderTest> field_;
};

}  // namespace tessary::survey::testing
