#pragma once
// Where the last exception of this thread was thrown: the frames are recorded by a wrapper of the
// C++ runtime's throw, so the crash log can show the failing code and not only the catching one.

namespace tessary::webguard {

struct ThrowRecord {
  const void* object = nullptr;
  void* frames[48];
  int count = 0;
};

const ThrowRecord& lastThrow();

}  // namespace tessary::webguard
