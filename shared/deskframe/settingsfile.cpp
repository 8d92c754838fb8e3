#include "shared/deskframe/settingsfile.h"

#include "shared/core/clock.h"
#include "shared/docno/timetext.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/webguard/webguard.h"

namespace tessary::deskframe {

std::optional<json::Value> readSettingsFile(const std::string& path) {
  auto text = store::Read(path);
  if (!text) return std::nullopt;
  auto v = json::parse(*text);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

Status saveSettingsFile(const std::string& path, const std::string& folder, const std::string& text,
                        const std::function<bool(const std::string&)>& decodesWhole) {
  auto old = store::Read(path);
  if (old ? !decodesWhole(*old) : !old.error().is(ErrNotFound)) {
    std::string kept = path + ".bad-" + docno::compactLocal(tessary::now());
    if (auto st = store::Rename(path, kept); !st) {
      return fail(Error::wrap("the old settings file couldn't be kept aside", st.error()));
    }
    webguard::logCrash("settings.json could not be read; kept as " + kept + " before saving new settings");
  }
  (void)store::MkdirAll(folder);
  return store::WriteAtomic(path, text, "");
}

}  // namespace tessary::deskframe
