#pragma once
// The process's source of random bytes: the operating system's cryptographic generator
// (OpenSSL RAND_bytes), swappable in tests for a fixed sequence. Everything that draws tokens,
// salts, ids or codes goes through randomBytes, so a test can make them predictable.

#include <cstddef>
#include <string>

namespace tessary::crypto {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills buf with n random bytes. A source that can't must not return (see SystemRandom).
  virtual void fill(unsigned char* buf, std::size_t n) = 0;
};

// OpenSSL's CSPRNG. If it ever fails the process stops: carrying on with predictable
// secrets would be worse.
class SystemRandom final : public RandomSource {
 public:
  void fill(unsigned char* buf, std::size_t n) override;
};

// A predictable source for tests: the bytes next, next+1, next+2, ... (wrapping at 256).
class FakeRandom final : public RandomSource {
 public:
  explicit FakeRandom(unsigned char first = 0) : next_(first) {}
  void fill(unsigned char* buf, std::size_t n) override;

 private:
  unsigned char next_;
};

// The source randomBytes uses: SystemRandom unless a test set another.
RandomSource& randomSource();
// Makes src (not owned) the process-wide source, or restores SystemRandom with nullptr.
// Returns the previous source.
RandomSource* setRandomSource(RandomSource* src);

// Sets a source for the lifetime of the object (tests).
class ScopedRandomSource {
 public:
  explicit ScopedRandomSource(RandomSource& src) : prev_(setRandomSource(&src)) {}
  ~ScopedRandomSource() { setRandomSource(prev_); }
  ScopedRandomSource(const ScopedRandomSource&) = delete;
  ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

 private:
  RandomSource* prev_;
};

// n random bytes from randomSource().
std::string randomBytes(std::size_t n);
// n random bytes as 2n lower-case hex characters.
std::string randomHex(std::size_t nBytes);

}  // namespace tessary::crypto
