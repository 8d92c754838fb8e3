#include "masterkey/source/appstate.h"

#include "shared/web/port.h"

namespace tessary::masterkey {
namespace {

std::mutex dirMu;  // guards the text only; storeMu orders the handlers
std::string gDataDir;
std::string gLocalDir;

}  // namespace

std::mutex& storeMu() {
  static std::mutex mu;
  return mu;
}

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

int port() { return web::port(kBasePort); }

std::string pageURL() { return "http://127.0.0.1:" + std::to_string(port()) + "/"; }

}  // namespace tessary::masterkey
