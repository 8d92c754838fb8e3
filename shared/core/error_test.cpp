/*
 * Checks that a kind is still found through path and context links, that messages join from the
 * outermost link inwards, and that the fail helper turns a kind into a failed Result.
 */
#include "shared/core/error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(Error, KindsAreComparedByIdentityThroughWrapping) {
  Error missing = errnoError("open", "/data/x.json", ENOENT);
  EXPECT_TRUE(missing.is(ErrNotFound));
  EXPECT_FALSE(missing.is(ErrExists));
  EXPECT_EQ(missing.message(), "open /data/x.json: no such file or directory");
  // One kind for a file or record already there, each with its own text.
  Error there = errnoError("open", "/data/x.json", EEXIST);
  EXPECT_TRUE(there.is(ErrExists));
  EXPECT_EQ(there.message(), "open /data/x.json: file already exists");
  EXPECT_EQ(Error(ErrExists).message(), "a record with this id is already saved");

  Error wrapped = Error::wrap("read order", missing);
  // The kind sits two links down here, below the context and the path, neither of which has one.
  EXPECT_TRUE(wrapped.is(ErrNotFound));
  EXPECT_EQ(wrapped.kind(), &ErrNotFound);
  EXPECT_EQ(wrapped.message(), "read order: open /data/x.json: no such file or directory");

  // Two kinds with the same text are still different kinds.
  static const ErrorKind lookalike{"file does not exist"};
  // Matching goes by the address of the kind, so equal text is not enough.
  EXPECT_FALSE(Error(lookalike).is(ErrNotFound));
}

TEST(Error, NamedKindsCarryTheirText) {
  EXPECT_EQ(Error(ErrBadID).message(), "bad record id");
  EXPECT_EQ(Error(ErrConflict, "custom").message(), "custom");
  // A text of its own replaces the kind's message but leaves the kind in place.
  EXPECT_TRUE(Error(ErrConflict, "custom").is(ErrConflict));
  EXPECT_EQ(Error::msg("plain").kind(), nullptr);
}

TEST(Error, ResultHelpers) {
  auto f = [](bool good) -> Result<int> {
    // fail gives a std::unexpected, which converts to whatever Result the function returns.
    if (!good) return fail(ErrBusy);
    return 7;
  };
  EXPECT_EQ(f(true).value(), 7);
  EXPECT_TRUE(f(false).error().is(ErrBusy));
}

}  // namespace
}  // namespace tessary
