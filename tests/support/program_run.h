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
  pollfd pipes[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string *const texts[2] = {&result.mOut, &result.mErr};
  int open = 2;
  while (open > 0) {
    if (::poll (pipes, 2, -1) < 0)
      break;
    for (int i = 0; i < 2; i++) {
      if (pipes[i].fd < 0 || pipes[i].revents == 0)
        continue;
      char chunk[4096];
      const ssize_t count = ::read (pipes[i].fd, chunk, sizeof (chunk));
      if (count > 0) {
        texts[i]->append (chunk, std::size_t (count));
        continue;
      }
      ::close (pipes[i].fd);
      pipes[i].fd = -1;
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
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init (&actions);
  posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
  posix_spawn_file_actions_adddup2 (&actions, err[1], 2);
  if (!cwd.empty ())
    posix_spawn_file_actions_addchdir_np (&actions, cwd.c_str ());
  std::vector<char *> argv;
  argv.push_back (const_cast<char *> (program.c_str ()));
  for (const std::string &i : args)
    argv.push_back (const_cast<char *> (i.c_str ()));
  argv.push_back (nullptr);
  pid_t child = 0;
  const int error = posix_spawn (&child, program.c_str (), &actions, nullptr, argv.data (), environ);
  posix_spawn_file_actions_destroy (&actions);
  ::close (out[1]);
  ::close (err[1]);
  if (error != 0) {
    ::close (out[0]);
    ::close (err[0]);
    ADD_FAILURE () << "cannot start " << program;
    return ret;
  }
  drain (out[0], err[0], ret);
  int wait_status = 0;
  ::waitpid (child, &wait_status, 0);
  ret.mStatus = WIFEXITED (wait_status) ? WEXITSTATUS (wait_status) : -1;
  return ret;
}

}  // namespace kovo_test
