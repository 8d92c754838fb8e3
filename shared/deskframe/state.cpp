#include "shared/deskframe/state.h"

#include <mutex>

namespace tessary::deskframe {
namespace {

std::mutex dirMu;  // guards the text only; the program's data lock orders the handlers
std::string gDataDir;
std::string gLocalDir;

}  // namespace

std::string dataDir() {
  std::lock_guard lock(dirMu);
  return gDataDir;
}

void setDataDir(std::string dir) {
  std::lock_guard lock(dirMu);
  gDataDir = std::move(dir);
}

const std::string& localDir() { return gLocalDir; }
void setLocalDir(std::string dir) { gLocalDir = std::move(dir); }

}  // namespace tessary::deskframe
