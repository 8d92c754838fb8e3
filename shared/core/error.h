#pragma once
// Errors as values: every fallible function returns Result<T> (std::expected<T, Error>).
// Named failures are static ErrorKind objects compared by identity, so callers can ask
// err.is(ErrNotFound) however deeply the failure was wrapped.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tessary {

// A named failure. Its text is the message an unwrapped error of this kind shows.
struct ErrorKind {
  const char* text;
};

// The platform's file failures (standard not-found and permission).
extern const ErrorKind ErrNotFound;    // "file does not exist"
extern const ErrorKind ErrPermission;  // "permission denied"
// A file or record that is already there: "a record with this id is already saved" as the store
// says it, fileExists() as the file system says it.
extern const ErrorKind ErrExists;
// The store's named failures.
extern const ErrorKind ErrConflict;
extern const ErrorKind ErrBusy;
extern const ErrorKind ErrBadID;
extern const ErrorKind ErrEmpty;
extern const ErrorKind ErrTooBig;
extern const ErrorKind ErrReadOnly;  // a data folder whose shop moved; writes are refused
extern const ErrorKind ErrUnreadable;  // a record that is there but can't be decoded; never written over

class Error;
// An ErrExists failure with the file system's text, "file already exists".
Error fileExists();
// A change refused for what was sent (answered 400), as against a failure of the computer (a busy
// lock, a disk or data folder that failed: 409 or 5xx).
extern const ErrorKind ErrRefused;

class Error {
 public:
  Error() = default;  // a generic failure without text; prefer the named constructors
  // A failure of a named kind with the kind's own text.
  Error(const ErrorKind& kind);  // NOLINT(google-explicit-constructor): ergonomic at return sites
  // A failure of a named kind with its own text.
  Error(const ErrorKind& kind, std::string message);
  // A plain failure with a message and no kind.
  static Error msg(std::string message);
  // A path failure: "op path: cause", keeping the cause's kind.
  static Error path(std::string op, std::string path, Error cause);
  // A failure that adds context before the cause: "context: cause", keeping the cause's kind.
  static Error wrap(std::string context, Error cause);

  // True when this error or any error it wraps is of the kind.
  bool is(const ErrorKind& kind) const;
  // The kind of this error, or of the first wrapped error that has one; null when none.
  const ErrorKind* kind() const;
  // The whole message as the user or log sees it.
  std::string message() const;
  const std::string& op() const { return op_; }
  const std::string& pathText() const { return path_; }
  // The directly wrapped error, or null.
  const Error* cause() const { return cause_.get(); }

 private:
  const ErrorKind* kind_ = nullptr;
  std::string text_;
  std::string op_;
  std::string path_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(const ErrorKind& k) { return std::unexpected<Error>(Error(k)); }
inline std::unexpected<Error> fail(const ErrorKind& k, std::string message) {
  return std::unexpected<Error>(Error(k, std::move(message)));
}
inline std::unexpected<Error> failMsg(std::string message) {
  return std::unexpected<Error>(Error::msg(std::move(message)));
}
inline Status ok() { return {}; }

// An Error from errno after a failed system call on a path.
Error errnoError(std::string op, std::string path, int err);

}  // namespace tessary
