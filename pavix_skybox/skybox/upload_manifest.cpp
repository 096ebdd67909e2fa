#include "pavix_skybox/skybox/upload_manifest.h"

#include "kovo/basic/buffer.h"
#include "kovo/basic/scoped_guard.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/runtime/file_system_proc.h"
#include "kovo/serialization/text_repeater.h"
#include "kovo/stream/string_proc.h"
#include "pavix_skybox/skybox/cube_face_geometry.h"
#include "pavix_skybox/skybox/skybox_paths.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

namespace {

using Kovo::LENGTH;
using WRITER = Kovo::TextWriter<unsigned char>;
using REPEATER = Kovo::TextRepeater<unsigned char>;
using LEVEL = Kovo::ScopedGuard<REPEATER>;

// How each byte is written inside a string: its escape, or as it is when the
// escape is empty.
struct JSON_ESCAPE {
  unsigned char mText[6] = {};
  LENGTH mSize = 0;
};

struct JSON_ESCAPE_TABLE {
  JSON_ESCAPE mEscape[256];

  JSON_ESCAPE_TABLE () {
    static constexpr unsigned char M_HEX[] = "0123456789abcdef";
    for (LENGTH i = 0; i < 0x20; i++)
      mEscape[i] = {{'\\', 'u', '0', '0', M_HEX[i >> 4], M_HEX[i & 0x0F]}, 6};
    const unsigned char shorts[][2] = {{'\t', 't'}, {'\b', 'b'}, {'\r', 'r'}, {'\n', 'n'},
                                       {'\f', 'f'}, {'\"', '\"'}, {'/', '/'}, {'\\', '\\'}};
    for (const auto &i : shorts)
      mEscape[i[0]] = {{'\\', i[1]}, 2};
  }
};

// Built once, at the first string of the process, under the thread-safe
// initialisation of a local static; only read afterwards.
const JSON_ESCAPE_TABLE &static_json_escape_table () {
  static const JSON_ESCAPE_TABLE ret;
  return ret;
}

// The written length of a string, quotes included; false on overflow.
bool json_string_length (const Kovo::String<unsigned char> &text, LENGTH &length) {
  const JSON_ESCAPE_TABLE &table = static_json_escape_table ();
  length = 2;
  for (const unsigned char i : text) {
    const LENGTH size = table.mEscape[i].mSize;
    if (__builtin_add_overflow (length, size > 0 ? size : LENGTH (1), &length))
      return false;
  }
  return true;
}

LENGTH decimal_length (const __int64 &value) {
  LENGTH ret = value < 0 ? 2 : 1;
  for (__int64 rest = value / 10; rest != 0; rest /= 10)
    ret++;
  return ret;
}

template <LENGTH N>
void put (WRITER &writer, const char (&text)[N]) {
  for (LENGTH i = 0; i < N - 1; i++)
    writer.write ((unsigned char) (text[i]));
}

// The listed paths as UTF-8, the form in which the file holds them.
Kovo::ArrayList<Kovo::String<unsigned char>> utf8_paths (const UPLOAD_LIST &list) {
  Kovo::ArrayList<Kovo::String<unsigned char>> ret;
  for (const UPLOAD_ENTRY &entry : list)
    ret.add (Kovo::StringProc::cvt_u16s_u8s (Kovo::StringProc::cvt_as_ws (entry.mFile)));
  return ret;
}

// Bytes before the entries ({, the line of "upload":[) and after them (the
// line of ], the line of }, or "]" and the line of } without a list), and per
// entry besides its string and number: its five line ends, nine TABs, the
// separator of every entry after the first, the braces and the member heads
// "file": and "clazz":. The writer's checks keep three bytes of room beyond
// the text.
constexpr LENGTH HEAD_BYTES = 14;
constexpr LENGTH TAIL_BYTES = 7;
constexpr LENGTH UNLISTED_TAIL_BYTES = 4;
constexpr LENGTH ENTRY_BYTES = 36;
constexpr LENGTH ROOM_BYTES = 3;

// The exact length of the text with the writer's room beyond it, or
// `buffer_size` when that is less or the sum overflows. A text that would
// not fit in `buffer_size` thus fails at the same byte with the same check,
// and a normal run does not fill the whole configured buffer.
LENGTH manifest_room (const UPLOAD_LIST *list, const Kovo::ArrayList<Kovo::String<unsigned char>> &paths,
                      const __int64 &buffer_size) {
  const LENGTH limit = LENGTH (buffer_size);
  if (list == nullptr)
    return Kovo::_MIN_ (limit, HEAD_BYTES + UNLISTED_TAIL_BYTES + ROOM_BYTES);
  LENGTH length = HEAD_BYTES + TAIL_BYTES + ROOM_BYTES;
  LENGTH index = 0;
  for (const UPLOAD_ENTRY &entry : *list) {
    LENGTH text = 0;
    if (!json_string_length (paths.get (index), text) ||
        __builtin_add_overflow (length, ENTRY_BYTES + (index > 0 ? 1 : 0) + decimal_length (entry.mClazz), &length) ||
        __builtin_add_overflow (length, text, &length))
      return limit;
    index++;
  }
  return Kovo::_MIN_ (limit, length);
}

void write_entry (WRITER &writer, REPEATER &repeater, const Kovo::String<unsigned char> &path,
                  const __int64 &clazz) {
  writer << repeater;
  put (writer, "{");
  {
    const LEVEL member (repeater);
    writer << repeater;
    put (writer, "\"file\":");
    write_json_string (writer, path);
    writer << repeater;
    put (writer, "\"clazz\":");
    writer.write (clazz);
  }
  writer << repeater;
  put (writer, "}");
}

// The whole text in one buffer, then one save: a text that does not fit
// fails before the file is touched. Without a list the array is "[]".
void write_manifest (const Kovo::String<char> &path, const UPLOAD_LIST *list, const __int64 &buffer_size) {
  static constexpr unsigned char M_TAB[] = "\t";
  static constexpr unsigned char M_COMMA[] = ",";
  Kovo::ArrayList<Kovo::String<unsigned char>> paths;
  if (list != nullptr)
    paths = utf8_paths (*list);
  const auto buffer =
      Kovo::SharedRef<Kovo::Buffer<unsigned char, Kovo::ARGC<-1>>>::make (manifest_room (list, paths, buffer_size));
  WRITER writer (buffer);
  REPEATER repeater {Kovo::Plain<unsigned char> (M_TAB), Kovo::Plain<unsigned char> (M_COMMA)};
  put (writer, "{");
  {
    const LEVEL root (repeater);
    writer << repeater;
    put (writer, "\"upload\":[");
    if (list == nullptr) {
      put (writer, "]");
    } else {
      {
        const LEVEL entries (repeater);
        LENGTH index = 0;
        for (const UPLOAD_ENTRY &entry : *list)
          write_entry (writer, repeater, paths.get (index++), entry.mClazz);
      }
      writer << repeater;
      put (writer, "]");
    }
  }
  writer << repeater;
  put (writer, "}");
  Kovo::FileSystemProc::save_file (path, writer.raw ());
}

}  // namespace

void add_high_low_entries (UPLOAD_LIST &list, const PANORAMA_TABLE &panorama) {
  for (const NDS_mPanorama &i : panorama)
    list.add (
        {Kovo::String<char>::make (Kovo::Plain<char> ("high/"), i.mName, Kovo::Plain<char> (".jpg")), UPLOAD_HIGH});
  for (const NDS_mPanorama &i : panorama)
    list.add ({Kovo::String<char>::make (Kovo::Plain<char> ("low/"), i.mName, Kovo::Plain<char> (".jpg")), UPLOAD_LOW});
}

void add_face_entries (UPLOAD_LIST &list, const PANORAMA_TABLE &panorama, const Kovo::BitSet<> &main_device,
                       const Kovo::Plain<char> &folder) {
  for (LENGTH i = 0; i < panorama.length (); i++) {
    if (!main_device.get (i))
      continue;
    for (LENGTH face = 0; face < CUBE_FACES; face++)
      list.add ({Kovo::String<char>::make (folder, face_file_name (panorama[i].mName, face)), UPLOAD_FACE});
  }
}

void add_rebuilt_entries (UPLOAD_LIST &list, const PANORAMA_TABLE &panorama, const Kovo::BitSet<> &main_device) {
  for (LENGTH i = main_device.first_index (); i != Kovo::VAR_NONE; i = main_device.next_index (i))
    list.add ({Kovo::String<char>::make (Kovo::Plain<char> ("images/"), panorama[i].mName, Kovo::Plain<char> (".jpg")),
               UPLOAD_PANORAMA});
}

WRITER &write_json_string (WRITER &writer, const Kovo::String<unsigned char> &text) {
  const JSON_ESCAPE_TABLE &table = static_json_escape_table ();
  writer.write ((unsigned char) ('\"'));
  for (const unsigned char i : text) {
    const JSON_ESCAPE &escape = table.mEscape[i];
    if (escape.mSize == 0) {
      writer.write (i);
      continue;
    }
    for (LENGTH j = 0; j < escape.mSize; j++)
      writer.write (escape.mText[j]);
  }
  writer.write ((unsigned char) ('\"'));
  return writer;
}

void write_upload_manifest (const Kovo::String<char> &path, const UPLOAD_LIST &list, const __int64 &buffer_size) {
  write_manifest (path, &list, buffer_size);
}

void write_unlisted_upload_manifest (const Kovo::String<char> &path, const __int64 &buffer_size) {
  write_manifest (path, nullptr, buffer_size);
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
