/*
 * Reads and replaces a program's settings.json in its local folder. A save first has the caller's
 * decodesWhole judge the text already there; a file that fails is renamed, and only then is the
 * new text written. The path is built from localDir on each call, so setLocalDir must have run
 * before.
 */
#include "shared/deskframe/settingsfile.h"

#include "shared/core/clock.h"
#include "shared/deskframe/state.h"
#include "shared/core/timetext.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/webguard/webguard.h"

namespace tessary::deskframe {

std::string settingsPath() { return localDir() + "/settings.json"; }

std::optional<json::Value> readSettingsFile() {
  auto text = store::Read(settingsPath());
  if (!text) return std::nullopt;
  auto v = json::parse(*text);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

Result<std::string> keepAsideBad(const std::string& path,
                                 const std::function<bool(const std::string&)>& decodesWhole) {
  auto old = store::Read(path);
  // A missing file leaves nothing to keep; any other read error counts as bad, since the file may
  // still hold settings.
  if (old ? decodesWhole(*old) : old.error().is(ErrNotFound)) return std::string();
  std::string kept = path + ".bad-" + timefmt::compactLocal(tessary::now());
  if (auto st = store::Rename(path, kept); !st) {
    return fail(Error::wrap("the old settings file couldn't be kept aside", st.error()));
  }
  return kept;
}

Status writeSettingsFile(const std::string& text,
                         const std::function<bool(const std::string&)>& decodesWhole) {
  std::string path = settingsPath();
  auto kept = keepAsideBad(path, decodesWhole);
  if (!kept) return fail(kept.error());
  if (!kept->empty()) {
    webguard::logCrash("settings.json could not be read; kept as " + *kept + " before saving new settings");
  }
  (void)store::MkdirAll(localDir());
  return store::WriteAtomic(path, text, "");
}

}  // namespace tessary::deskframe
