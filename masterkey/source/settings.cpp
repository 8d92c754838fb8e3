#include "masterkey/source/settings.h"

#include <fmt/format.h>

#include "masterkey/source/appstate.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/json/json.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/webguard/webguard.h"

namespace tessary::masterkey {
namespace {

// The text decodes whole: an object whose known members have their types.
bool decodesWhole(const std::string& text) {
  auto v = json::parse(text);
  if (!v || !v->isObject()) return false;
  return json::optString(*v, "dataDir").has_value() && json::optBool(*v, "mobileOff").has_value() &&
         json::optString(*v, "mobile").has_value() && json::optString(*v, "docOperator").has_value();
}

std::string stampNow() {
  auto c = timefmt::civil(tessary::now(), timefmt::Zone::local());
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

}  // namespace

std::string settingsPath() { return localDir() + "/settings.json"; }

LocalSettings loadSettings() {
  LocalSettings s;
  auto text = store::Read(settingsPath());
  if (!text) return s;
  // A file cut short is read as far as it goes: its first complete members still count.
  auto v = json::parse(*text);
  if (!v || !v->isObject()) return s;
  if (auto d = json::optString(*v, "dataDir"); d && *d) s.dataDir = **d;
  if (auto m = json::optBool(*v, "mobileOff"); m && *m) s.mobileOff = **m;
  if (auto m = json::optString(*v, "mobile"); m && *m) s.mobile = **m;
  if (auto d = json::optString(*v, "docOperator"); d && *d) s.docOperator = **d;
  return s;
}

Status saveSettings(const LocalSettings& s) {
  std::string path = settingsPath();
  auto old = store::Read(path);
  if (old ? !decodesWhole(*old) : !old.error().is(ErrNotFound)) {
    std::string kept = path + ".bad-" + stampNow();
    if (auto st = store::Rename(path, kept); !st) {
      return fail(Error::wrap("the old settings file couldn't be kept aside", st.error()));
    }
    webguard::logCrash("settings.json could not be read; kept as " + kept + " before saving new settings");
  }
  json::Writer out({.indent = 2});
  out.beginObject().member("dataDir", s.dataDir);
  if (s.mobileOff) out.member("mobileOff", true);
  if (!s.mobile.empty()) out.member("mobile", s.mobile);
  if (!s.docOperator.empty()) out.member("docOperator", s.docOperator);
  out.endObject();
  (void)store::MkdirAll(localDir());
  return store::WriteAtomic(path, out.str(), "");
}

}  // namespace tessary::masterkey
