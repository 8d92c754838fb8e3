#pragma once
// Which phone sessions are unlocked now, in memory only (a restart locks every phone), keyed by
// the session's token key. Signing in and out and the app lock both change it.

#include <chrono>
#include <string>

namespace tessary::field {

// The caller may hold cfgMu (never the other way round).
void setUnlocked(const std::string& key);
void setLocked(const std::string& key);
// The key was unlocked within limit; refreshes its activity time when it was, forgets it when not.
bool stillUnlocked(const std::string& key, std::chrono::seconds limit);
// Records the lock id the key's last unlock answered (at most 64 bytes; "" removes it).
void unlockedFor(const std::string& key, const std::string& lockId);
// Locks the key unless lockId is the one its last unlock already answered (a late lock).
void lockUnlessAnswered(const std::string& key, const std::string& lockId);
// Forgets every unlock (what a restart does; tests).
void lockAll();

}  // namespace tessary::field
