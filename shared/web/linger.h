#pragma once
// Inside the HTTP server (not for handlers): the handler threads that wait a moment on their
// connection for its next request, and the hand-over of another connection's request to one of them.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "shared/web/request.h"

namespace tessary::web {

struct ConnBase;

// A request ready for its handler, with the connection it came on.
struct Work {
  std::shared_ptr<ConnBase> conn;
  Request req;
  bool keepAlive = false;
};

// A handler thread waiting on its connection for the next request; the server can hand it another
// connection's request instead.
struct LingerSlot {
  int wake = -1;  // the thread's eventfd
  std::optional<Work> handed;
};

// The waiting threads, oldest first.
class LingerList {
 public:
  void add(LingerSlot* slot);
  void remove(LingerSlot* slot);
  bool empty() const;
  // True once work was handed to the slot.
  bool handed(const LingerSlot& slot) const;
  // Gives w to the thread waiting longest, whose connection is the least likely to be busy again
  // soon, and wakes it; false (w untouched) when none waits.
  bool handOver(Work& w);

 private:
  mutable std::mutex mu_;
  std::vector<LingerSlot*> slots_;
};

}  // namespace tessary::web
