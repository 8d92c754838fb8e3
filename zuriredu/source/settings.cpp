#include "zuriredu/source/settings.h"

#include "shared/core/clock.h"
#include "shared/json/json.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/webguard/webguard.h"
#include "zuriredu/source/appstate.h"
#include "shared/docno/timetext.h"

namespace tessary::zuriredu {
namespace {

// The text decodes whole as the settings: an object whose members have their types.
bool decodesWhole(const std::string& text) {
  auto v = json::parse(text);
  if (!v || !v->isObject()) return false;
  return json::optString(*v, "dataDir").has_value() && json::optBool(*v, "remote").has_value();
}

}  // namespace

std::string settingsPath() { return localDir() + "/settings.json"; }

LocalSettings loadSettings() {
  LocalSettings s;
  auto text = store::Read(settingsPath());
  if (!text) return s;
  auto v = json::parse(*text);
  if (!v || !v->isObject()) return s;
  // Each member on its own, so one of the wrong type doesn't lose the other.
  if (auto d = json::optString(*v, "dataDir"); d && *d) s.dataDir = **d;
  if (auto r = json::optBool(*v, "remote"); r && *r) s.remote = **r;
  return s;
}

Status saveSettings(const LocalSettings& s) {
  std::string path = settingsPath();
  // A file that is there but can't be read or doesn't decode whole is kept aside, never lost.
  auto old = store::Read(path);
  if (old ? !decodesWhole(*old) : !old.error().is(ErrNotFound)) {
    std::string kept = path + ".bad-" + docno::compactLocal(tessary::now());
    if (auto st = store::Rename(path, kept); !st) {
      return fail(Error::wrap("the old settings file couldn't be kept aside", st.error()));
    }
    webguard::logCrash("settings.json could not be read; kept as " + kept + " before saving new settings");
  }
  json::Writer out({.indent = 2});
  out.beginObject().member("dataDir", s.dataDir);
  if (s.remote) out.member("remote", true);
  out.endObject();
  (void)store::MkdirAll(localDir());
  return store::WriteAtomic(path, out.str(), "");
}

}  // namespace tessary::zuriredu
