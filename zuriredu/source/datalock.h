#pragma once
// The dispatch program's data lock: feeds share it, changes hold it alone. Waiting changes go
// before new readers, so a stream of overlapping feeds never keeps a save waiting.

#include <pthread.h>

namespace tessary::zuriredu {

class DataLock {
 public:
  DataLock() {
    pthread_rwlockattr_t a;
    pthread_rwlockattr_init(&a);
    pthread_rwlockattr_setkind_np(&a, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&l_, &a);
    pthread_rwlockattr_destroy(&a);
  }
  ~DataLock() { pthread_rwlock_destroy(&l_); }
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;

  // For std::unique_lock: a change.
  void lock() { pthread_rwlock_wrlock(&l_); }
  bool try_lock() { return pthread_rwlock_trywrlock(&l_) == 0; }
  void unlock() { pthread_rwlock_unlock(&l_); }
  // For std::shared_lock: a feed or another read. Never taken twice by one thread.
  void lock_shared() { pthread_rwlock_rdlock(&l_); }
  bool try_lock_shared() { return pthread_rwlock_tryrdlock(&l_) == 0; }
  void unlock_shared() { pthread_rwlock_unlock(&l_); }

 private:
  pthread_rwlock_t l_;
};

}  // namespace tessary::zuriredu
