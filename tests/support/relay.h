#pragma once
// A TCP relay on loopback to a server port, whose link a test can cut and restore: while cut,
// every relayed connection is closed and new ones are refused, as when the server's computer
// goes off the network; restored, it listens on the same port again.

#include <memory>

namespace tessary::testing {

class Relay {
 public:
  explicit Relay(int targetPort);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  int port() const;
  void cut();
  void restore();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace tessary::testing
