#pragma once
// The one exception of the system and the literal text view that feeds it.

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "kovo/core/tags.h"

namespace Kovo {

// A non-owning view of a NUL-terminated literal; its size leaves the NUL out.
template <class T>
class Plain {
 public:
  template <LENGTH N>
  constexpr Plain (const T (&text)[N]) : mText (text), mSize (N - 1) {}

  constexpr const T *self () const { return mText; }
  constexpr LENGTH size () const { return mSize; }

 private:
  const T *mText;
  LENGTH mSize;
};

// Carries a static failure text; it has no base class, so only a handler for
// Kovo::Exception (or a catch-all) catches it. It crosses module boundaries.
// A failure about a file also carries the file's path and why it was refused
// (the system's reason, or what is wrong with the bytes), beside the text,
// which stays exactly the check's own.
class __attribute__ ((visibility ("default"))) Exception {
 public:
  explicit Exception (const Plain<char> &text) : mText (text.self ()) {}
  Exception (const Exception &) = default;
  Exception &operator= (const Exception &) = default;

  // The failure text, static and NUL-terminated.
  const char *what () const { return mText; }

  // The path of the file whose operation failed; nullptr when the failure names no file.
  const char *path () const { return mFile && !mFile->mPath.empty () ? mFile->mPath.c_str () : nullptr; }

  // Why the system refused it ("No such file or directory"); nullptr when the
  // failure says no reason.
  const char *reason () const { return mFile ? mFile->mReason.c_str () : nullptr; }

  // The same failure, naming the file it was about. Copies share the fields,
  // so a rethrow from a worker thread carries them unchanged. An empty path
  // names no file. When there is no memory left for the fields, the failure
  // goes on with its text alone: the refusal matters more than its detail.
  Exception with_file (const char *path, const char *reason) const {
    if (path == nullptr || path[0] == 0)
      return *this;
    return with_fields (path, reason);
  }

  // The same failure with a reason, the file it names kept: how a reader that
  // has the bytes but not their file (a parser) says why it refused them, for
  // the layer that loaded the file to name it with with_file (path, reason ()).
  Exception with_reason (const char *reason) const { return with_fields (path () ? path () : "", reason); }

  [[noreturn]] __attribute__ ((noinline, cold)) void raise () const { throw Exception (*this); }

 private:
  Exception with_fields (const char *path, const char *reason) const {
    Exception ret (*this);
    try {
      ret.mFile = std::make_shared<const FileFields> (FileFields {path, reason ? reason : ""});
    } catch (const std::bad_alloc &) {
    }
    return ret;
  }

  struct FileFields {
    std::string mPath;
    std::string mReason;
  };

  const char *mText;
  std::shared_ptr<const FileFields> mFile;
};

}  // namespace Kovo
