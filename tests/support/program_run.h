#pragma once
// Runs a program directly, with no shell, and collects its exit status and
// both output streams.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace kovo_test {

struct RESULT {
  int mStatus = -1;
  std::string mOut;
  std::string mErr;
};

// Reads both pipes until the child closes them, so neither can fill up.
inline void drain (const int &out, const int &err, RESULT &result) {
  pollfd r1x[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string *const r2x[2] = {&result.mOut, &result.mErr};
  int open = 2;
  while (open > 0) {
    if (::poll (r1x, 2, -1) < 0)
      break;
    for (int i = 0; i < 2; i++) {
      if (r1x[i].fd < 0 || r1x[i].revents == 0)
        continue;
      char r3x[4096];
      const ssize_t r4x = ::read (r1x[i].fd, r3x, sizeof (r3x));
      if (r4x > 0) {
        r2x[i]->append (r3x, std::size_t (r4x));
        continue;
      }
      ::close (r1x[i].fd);
      r1x[i].fd = -1;
      open--;
    }
  }
}

// Runs program with args in folder cwd; the exit status, or -1 when it did not exit normally.
inline RESULT run (const std::string &program, const std::vector<std::string> &args, const std::filesystem::path &cwd = std::filesystem::path ()) {
  RESULT ret;
  int out[2];
  int err[2];
  if (::pipe2 (out, O_CLOEXEC) != 0 || ::pipe2 (err, O_CLOEXEC) != 0) {
    ADD_FAILURE () << "no pipes";
    return ret;
  }
  posix_spawn_file_actions_t r1x;
  posix_spawn_file_actions_init (&r1x);
  posix_spawn_file_actions_adddup2 (&r1x, out[1], 1);
  posix_spawn_file_actions_adddup2 (&r1x, err[1], 2);
  if (!cwd.empty ())
    posix_spawn_file_actions_addchdir_np (&r1x, cwd.c_str ());
  std::vector<char *> r2x;
  r2x.push_back (const_cast<char *> (program.c_str ()));
  for (const std::string &i : args)
    r2x.push_back (const_cast<char *> (i.c_str ()));
  r2x.push_back (nullptr);
  pid_t r3x = 0;
  const int r4x = posix_spawn (&r3x, program.c_str (), &r1x, nullptr, r2x.data (), environ);
  posix_spawn_file_actions_destroy (&r1x);
  ::close (out[1]);
  ::close (err[1]);
  if (r4x != 0) {
    ::close (out[0]);
    ::close (err[0]);
    ADD_FAILURE () << "cannot start " << program;
    return ret;
  }
  drain (out[0], err[0], ret);
  int r5x = 0;
  ::waitpid (r3x, &r5x, 0);
  ret.mStatus = WIFEXITED (r5x) ? WEXITSTATUS (r5x) : -1;
  return ret;
}

}  // namespace kovo_test
