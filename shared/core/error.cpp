/*
 * Builds error values that link to their causes and searches those links. An error holds either
 * the address of a kind with a text, a bare text, or an operation and path. path and wrap put a
 * new link without a kind on top of the cause, so is, kind and message walk down to find what lies
 * below. errnoError brings failed system calls into the same form.
 */
#include "shared/core/error.h"

#include <cerrno>
#include <cstring>

namespace tessary {

const ErrorKind ErrNotFound{"file does not exist"};
const ErrorKind ErrPermission{"permission denied"};
const ErrorKind ErrConflict{"This was changed on another computer. Look at the newer copy and try again."};
const ErrorKind ErrExists{"a record with this id is already saved"};
const ErrorKind ErrBusy{"This is being saved on another computer right now. Try again in a moment."};
const ErrorKind ErrBadID{"bad record id"};
const ErrorKind ErrEmpty{"the file is empty"};
const ErrorKind ErrTooBig{"the file is too large"};
const ErrorKind ErrReadOnly{"this data folder is read-only"};
const ErrorKind ErrUnreadable{"the file could not be read"};

Error fileExists() { return Error(ErrExists, "file already exists"); }
const ErrorKind ErrRefused{"refused"};

// Only the address of kind is kept, so the kind must outlive the error and its copies.
Error::Error(const ErrorKind& kind) : kind_(&kind), text_(kind.text) {}

Error::Error(const ErrorKind& kind, std::string message) : kind_(&kind), text_(std::move(message)) {}

Error Error::msg(std::string message) {
  Error e;
  e.text_ = std::move(message);
  return e;
}

Error Error::path(std::string op, std::string path, Error cause) {
  Error e;
  e.op_ = std::move(op);
  e.path_ = std::move(path);
  // The cause is shared and const: copying an error copies a pointer, not the links below it.
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

Error Error::wrap(std::string context, Error cause) {
  Error e;
  e.text_ = std::move(context);
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

bool Error::is(const ErrorKind& kind) const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->kind_ == &kind) return true;
  }
  return false;
}

const ErrorKind* Error::kind() const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->kind_ != nullptr) return e->kind_;
  }
  return nullptr;
}

std::string Error::message() const {
  std::string head;
  if (!op_.empty() || !path_.empty()) {
    // Always "op path": an empty path still leaves its blank ("remove : ...").
    head = op_ + ' ' + path_;
  } else {
    head = text_;
  }
  if (!cause_) return head;
  std::string tail = cause_->message();
  // A link without text adds nothing, so wrap("", cause) reads like the cause alone, with no
  // leading ": ".
  if (head.empty()) return tail;
  return head + ": " + tail;
}

Error errnoError(std::string op, std::string path, int err) {
  Error cause;
  switch (err) {
    case ENOENT:
    // ENOTDIR means a parent in the path is not a directory, so callers see it as not found too.
    case ENOTDIR:
      cause = Error(ErrNotFound, "no such file or directory");
      break;
    case EEXIST:
      cause = fileExists();
      break;
    case EACCES:
    case EPERM:
      cause = Error(ErrPermission);
      break;
    default:
      // Other codes get the system's text and no kind: after EIO, kind() is null and is() is false
      // for every kind.
      cause = Error::msg(std::strerror(err));
  }
  return Error::path(std::move(op), std::move(path), std::move(cause));
}

}  // namespace tessary
