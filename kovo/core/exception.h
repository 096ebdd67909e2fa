#pragma once
// The one exception of the system and the literal text view that feeds it.

#include <cstddef>
#include <cstring>
#include <new>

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
  Exception (const Exception &that) noexcept : mText (that.mText), mFile (that.mFile) { hold (mFile); }

  Exception &operator= (const Exception &that) noexcept {
    hold (that.mFile);
    drop (mFile);
    mText = that.mText;
    mFile = that.mFile;
    return *this;
  }

  ~Exception () { drop (mFile); }

  // The failure text, static and NUL-terminated.
  const char *what () const { return mText; }

  // The path of the file whose operation failed; nullptr when the failure names no file.
  const char *path () const { return mFile && mFile->path ()[0] != 0 ? mFile->path () : nullptr; }

  // Why the system refused it ("No such file or directory"); nullptr when the
  // failure says no reason.
  const char *reason () const { return mFile ? mFile->reason () : nullptr; }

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
  // The path and the reason, both NUL-terminated, in one block right behind
  // this head, which counts the failures that share the block. The count is
  // kept with the compiler's atomic built-ins, so the header stays free of the
  // standard library's heavy headers that every object would parse.
  struct FileFields {
    long mHolders;
    std::size_t mReasonAt;

    const char *path () const { return reinterpret_cast<const char *> (this + 1); }
    const char *reason () const { return path () + mReasonAt; }
  };

  Exception with_fields (const char *path, const char *reason) const {
    Exception ret (*this);
    if (reason == nullptr)
      reason = "";
    const std::size_t path_size = std::strlen (path) + 1;
    const std::size_t reason_size = std::strlen (reason) + 1;
    void *const block = ::operator new (sizeof (FileFields) + path_size + reason_size, std::nothrow);
    if (block == nullptr)
      return ret;
    FileFields *const fields = ::new (block) FileFields {1, path_size};
    char *const texts = reinterpret_cast<char *> (fields + 1);
    std::memcpy (texts, path, path_size);
    std::memcpy (texts + path_size, reason, reason_size);
    drop (ret.mFile);
    ret.mFile = fields;
    return ret;
  }

  static void hold (FileFields *fields) {
    if (fields != nullptr)
      __atomic_add_fetch (&fields->mHolders, 1, __ATOMIC_RELAXED);
  }

  static void drop (FileFields *fields) {
    if (fields != nullptr && __atomic_sub_fetch (&fields->mHolders, 1, __ATOMIC_ACQ_REL) == 0) {
      fields->~FileFields ();
      ::operator delete (static_cast<void *> (fields));
    }
  }

  const char *mText;
  FileFields *mFile = nullptr;
};

}  // namespace Kovo
