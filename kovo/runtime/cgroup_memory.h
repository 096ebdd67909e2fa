#pragma once
// CgroupMemory: the memory that the control groups of this process still let
// it take. A container, a pod or a scheduler's job holds its processes to the
// memory limit of a control group, and the kernel ends a process that goes
// past it however much of the machine is free. What a group still grants is
// its limit less its usage, and a process is held by its own group and every
// ancestor: the headroom is the smallest of them, in the unified hierarchy of
// cgroup v2 (memory.max and memory.high less memory.current) and in the memory
// hierarchy of cgroup v1 (memory.limit_in_bytes less memory.usage_in_bytes).
// A hybrid system may have both; whichever holds a limit counts.
//
// The groups are found through /proc/self/cgroup and the cgroup mounts listed
// in /proc/self/mountinfo, all looked up below a root folder ("" for the real
// one) so that a made-up tree can stand in for them. A file that is absent,
// unreadable or not a plain number means no limit is known there; a run never
// fails for it. It is read a few times a run, never in a loop over data.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Kovo {

class CgroupMemory {
 public:
  // The headroom when no group holds a limit.
  static constexpr std::uint64_t UNLIMITED = std::numeric_limits<std::uint64_t>::max ();

  // The two hierarchies that can hold a memory limit.
  enum HIERARCHY { UNIFIED, MEMORY };

  // root: the folder under which "/proc/self/..." and the mount points are
  // looked up; "" for the file system itself.
  explicit CgroupMemory (std::string root = std::string ()) : mRoot (std::move (root)) {}

  // The smallest headroom of this process's groups and their ancestors in
  // bytes (0 where the usage has reached the limit); UNLIMITED when none is known.
  std::uint64_t headroom () const {
    const LISTINGS listings = read_listings ();
    std::uint64_t ret = UNLIMITED;
    for (const HIERARCHY &i : {UNIFIED, MEMORY}) {
      const std::optional<PLACE> place = place_of (listings, i);
      if (place.has_value ())
        ret = std::min (ret, chain_headroom (*place, i));
    }
    return ret;
  }

  // The folder of this process's group in the hierarchy; none where the
  // hierarchy or the group is not mounted.
  std::optional<std::string> group_folder (const HIERARCHY &hierarchy) const {
    const std::optional<PLACE> place = place_of (read_listings (), hierarchy);
    if (!place.has_value ())
      return std::nullopt;
    return place->mMount + place->mPath;
  }

 private:
  // /proc/self/cgroup and /proc/self/mountinfo.
  struct LISTINGS {
    std::string mGroups;
    std::string mMounts;
  };

  // Where a group lies: the folder of the mount that holds it and the
  // group's path below the mount's root ("" for the root itself).
  struct PLACE {
    std::string mMount;
    std::string mPath;
  };

  // The most bytes read of a listing (a longer one is cut at its last whole
  // line) and of a value file (one number).
  static constexpr std::size_t LISTING_SIZE = std::size_t (1) << 22;
  static constexpr std::size_t VALUE_SIZE = 64;

  // The text of a regular file, at most limit bytes; "" when it cannot be
  // read. The open does not wait, so a named pipe in its place reads as none.
  static std::string read_text (const std::string &path, const std::size_t &limit) {
    std::string ret;
    const int file = ::open (path.c_str (), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0)
      return ret;
    struct stat status {};
    if (::fstat (file, &status) == 0 && S_ISREG (status.st_mode)) {
      char chunk[4096];
      while (ret.size () < limit) {
        const ssize_t count = ::read (file, chunk, std::min (sizeof (chunk), limit - ret.size ()));
        if (count < 0 && errno == EINTR)
          continue;
        if (count <= 0)
          break;
        ret.append (chunk, std::size_t (count));
      }
    }
    ::close (file);
    return ret;
  }

  static std::vector<std::string_view> split (const std::string_view &text, const char &separator) {
    std::vector<std::string_view> ret;
    std::size_t start = 0;
    for (std::size_t end = text.find (separator); end != std::string_view::npos; end = text.find (separator, start)) {
      ret.push_back (text.substr (start, end - start));
      start = end + 1;
    }
    ret.push_back (text.substr (start));
    return ret;
  }

  // The lines of a listing; a listing cut at its limit ends in the middle of
  // a line, which is dropped.
  static std::vector<std::string_view> lines_of (const std::string &text) {
    std::vector<std::string_view> ret = split (text, '\n');
    if (text.size () >= LISTING_SIZE)
      ret.pop_back ();
    return ret;
  }

  static bool listed (const std::string_view &list, const std::string_view &name) {
    for (const std::string_view &i : split (list, ','))
      if (i == name)
        return true;
    return false;
  }

  // The group of this process in the hierarchy, from lines "id:controllers:path"
  // of /proc/self/cgroup: "0::path" is the unified one, a line whose
  // controllers list "memory" the v1 memory one.
  static std::optional<std::string> group_of (const std::string &groups, const HIERARCHY &hierarchy) {
    for (const std::string_view &line : lines_of (groups)) {
      const std::size_t first = line.find (':');
      const std::size_t second = first == std::string_view::npos ? first : line.find (':', first + 1);
      if (second == std::string_view::npos)
        continue;
      const std::string_view id = line.substr (0, first);
      const std::string_view controllers = line.substr (first + 1, second - first - 1);
      const bool found = hierarchy == UNIFIED ? id == "0" && controllers.empty () : listed (controllers, "memory");
      if (found)
        return std::string (line.substr (second + 1));
    }
    return std::nullopt;
  }

  // A path field of mountinfo, whose blanks, tabs, line ends and backslashes
  // are written as three octal digits after a backslash.
  static std::string unescaped (const std::string_view &field) {
    std::string ret;
    for (std::size_t i = 0; i < field.size (); i++) {
      const auto octal = [&] (const std::size_t &k) { return k < field.size () && field[k] >= '0' && field[k] <= '7'; };
      if (field[i] == '\\' && octal (i + 1) && octal (i + 2) && octal (i + 3)) {
        ret.push_back (char (((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
        i += 3;
        continue;
      }
      ret.push_back (field[i]);
    }
    return ret;
  }

  // The part of a group's path below a mount's root, component by component
  // ("/a" holds "/a" and "/a/b", not "/ab"); none when the group lies outside
  // the mount, or climbs with "..", as a group beyond a namespace reads.
  static std::optional<std::string> below (const std::string &group, const std::string &mount_root) {
    if (group.empty () || group.front () != '/' || group.size () > PATH_MAX)
      return std::nullopt;
    for (const std::string_view &i : split (group, '/'))
      if (i == "..")
        return std::nullopt;
    if (mount_root == "/")
      return group;
    if (group.compare (0, mount_root.size (), mount_root) != 0)
      return std::nullopt;
    if (group.size () > mount_root.size () && group[mount_root.size ()] != '/')
      return std::nullopt;
    return group.substr (mount_root.size ());
  }

  LISTINGS read_listings () const {
    return {read_text (mRoot + "/proc/self/cgroup", LISTING_SIZE),
            read_text (mRoot + "/proc/self/mountinfo", LISTING_SIZE)};
  }

  // Where this process's group of the hierarchy lies in the first mount of
  // the hierarchy that holds it, from lines "id parent dev root mount-point
  // options [optional...] - type source super-options" of /proc/self/mountinfo.
  std::optional<PLACE> place_of (const LISTINGS &listings, const HIERARCHY &hierarchy) const {
    const std::optional<std::string> group = group_of (listings.mGroups, hierarchy);
    if (!group.has_value ())
      return std::nullopt;
    for (const std::string_view &line : lines_of (listings.mMounts)) {
      const std::vector<std::string_view> fields = split (line, ' ');
      std::size_t dash = 6;
      while (dash < fields.size () && fields[dash] != "-")
        dash++;
      if (dash + 1 >= fields.size ())
        continue;
      const std::string_view type = fields[dash + 1];
      const bool found = hierarchy == UNIFIED
                             ? type == "cgroup2"
                             : type == "cgroup" && dash + 3 < fields.size () && listed (fields[dash + 3], "memory");
      if (!found)
        continue;
      const std::string point = unescaped (fields[4]);
      std::optional<std::string> rest = below (*group, unescaped (fields[3]));
      if (point.empty () || point.front () != '/' || !rest.has_value ())
        continue;
      return PLACE {mRoot + (point == "/" ? std::string () : point), std::move (*rest)};
    }
    return std::nullopt;
  }

  // A byte count of a value file: decimal digits and a line end. None for
  // "max", an absent or unreadable file, other text, or a count beyond 64 bits.
  static std::optional<std::uint64_t> value_of (const std::string &path) {
    const std::string file = read_text (path, VALUE_SIZE);
    std::string_view text = file;
    while (!text.empty () && (text.back () == '\n' || text.back () == ' ' || text.back () == '\t'))
      text.remove_suffix (1);
    if (text.empty ())
      return std::nullopt;
    std::uint64_t ret = 0;
    for (const char &i : text) {
      if (i < '0' || i > '9' || __builtin_mul_overflow (ret, std::uint64_t (10), &ret) ||
          __builtin_add_overflow (ret, std::uint64_t (i - '0'), &ret))
        return std::nullopt;
    }
    return ret;
  }

  // What one group still grants: its tightest limit less its usage; an
  // unreadable usage leaves the limit itself as the bound.
  static std::uint64_t group_headroom (const std::string &folder, const HIERARCHY &hierarchy) {
    std::optional<std::uint64_t> limit;
    const auto tighten = [&limit] (const std::optional<std::uint64_t> &value) {
      if (value.has_value () && (!limit.has_value () || *value < *limit))
        limit = value;
    };
    if (hierarchy == UNIFIED) {
      tighten (value_of (folder + "/memory.max"));
      tighten (value_of (folder + "/memory.high"));
    } else {
      tighten (value_of (folder + "/memory.limit_in_bytes"));
    }
    if (!limit.has_value ())
      return UNLIMITED;
    const std::uint64_t usage =
        value_of (folder + (hierarchy == UNIFIED ? "/memory.current" : "/memory.usage_in_bytes")).value_or (0);
    return usage < *limit ? *limit - usage : 0;
  }

  // The smallest headroom of the group and its ancestors up to the mount's
  // root, the highest group this process can see there.
  static std::uint64_t chain_headroom (const PLACE &place, const HIERARCHY &hierarchy) {
    std::uint64_t ret = UNLIMITED;
    for (std::string_view rest = place.mPath;;) {
      ret = std::min (ret, group_headroom (place.mMount + std::string (rest), hierarchy));
      const std::size_t parent = rest.rfind ('/');
      if (rest.empty () || rest == "/" || parent == std::string_view::npos)
        break;
      rest = rest.substr (0, parent);
    }
    return ret;
  }

  std::string mRoot;
};

}  // namespace Kovo
