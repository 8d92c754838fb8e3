#pragma once
// Process-wide values the desk programs set at start-up and read from every handler.

#include <cstdlib>
#include <mutex>
#include <string>

namespace tessary::deskframe {

// A text read and replaced from several threads (the data folder in use).
class SharedText {
 public:
  std::string get() const {
    std::lock_guard lock(mu_);
    return text_;
  }
  void set(std::string text) {
    std::lock_guard lock(mu_);
    text_ = std::move(text);
  }

 private:
  mutable std::mutex mu_;  // guards the text only; the programs' data locks order the handlers
  std::string text_;
};

// The environment switch name is on: set and not empty (tests turn the window off this way).
inline bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// The page address of a program on this computer's loopback port.
inline std::string loopbackURL(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

}  // namespace tessary::deskframe
