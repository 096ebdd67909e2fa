#pragma once
// "caches/upload.part1.json": the result files that a run of a Skybox variant
// makes, each with a number for its kind, for an upload step outside this
// module. The list follows from the panorama table and the main-device set by
// the same rules by which the writers choose their outputs; nothing on disk is
// consulted, so it is the same whether the images exist or not.
//
// The text: {"upload":[{"file":...,"clazz":K},...]} with one member per line,
// lines ending in CR LF, TABs for depth, the separator at the start of the
// next line, and no line end after the last "}".

#include <cstdint>

#include "kovo/array/array_list.h"
#include "kovo/array/bit_set.h"
#include "kovo/array/string.h"
#include "kovo/functional/syntax_tree.h"
#include "kovo/stream/text_writer.h"
#include "pavix_skybox/process_nodes.h"
#include "pavix_skybox/process_paths.h"
#include "pavix_skybox/skybox/skybox_paths.h"
#include "pavix_skybox/skybox/skybox_records.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

// The kinds of listed files.
inline constexpr __int64 UPLOAD_HIGH = 3;      // "high/" uuid ".jpg", the panorama at the high size
inline constexpr __int64 UPLOAD_LOW = 4;       // "low/" uuid ".jpg", the panorama at the low size
inline constexpr __int64 UPLOAD_FACE = 5;      // "tiles/<size>/" uuid "_skybox" f ".jpg", one cube face
inline constexpr __int64 UPLOAD_PANORAMA = 6;  // "images/" uuid ".jpg", the panorama rebuilt from its faces

// One listed file: its path below the working folder's "results/", with "/"
// between its parts, and its kind.
struct UPLOAD_ENTRY {
  Kovo::String<char> mFile;
  __int64 mClazz = 0;
};

using UPLOAD_LIST = Kovo::ArrayList<UPLOAD_ENTRY>;

// Every panorama's high copy, then every panorama's low copy.
void add_high_low_entries (UPLOAD_LIST &list, const PANORAMA_TABLE &panorama);

// The six faces of each main-device panorama in table order, under `folder`
// ("tiles/4k/", "tiles/2k/" or "tiles/1k/").
void add_face_entries (UPLOAD_LIST &list, const PANORAMA_TABLE &panorama, const Kovo::BitSet<> &main_device,
                       const Kovo::Plain<char> &folder);

// The rebuilt panorama of each main-device panorama, in table order.
void add_rebuilt_entries (UPLOAD_LIST &list, const PANORAMA_TABLE &panorama, const Kovo::BitSet<> &main_device);

// The text in double quotes, valid JSON whatever bytes it holds: TAB, LF, CR,
// BS, FF, quote, backslash and slash get their two-byte escapes (so every "/"
// of a path is written as backslash and slash), the other bytes below 0x20
// \u00XX; every other byte goes as it is, UTF-8 sequences and the apostrophe
// included. The text ends at its first NUL.
Kovo::TextWriter<unsigned char> &write_json_string (Kovo::TextWriter<unsigned char> &writer,
                                                     const Kovo::String<unsigned char> &text);

// The manifest listing `list`, saved at `path` in one write. The text is built
// in a buffer of `buffer_size` bytes, or of the text's own length with room
// for its checks when that is less: a text that does not fit `buffer_size`
// fails as it would in the full buffer, and nothing is saved.
void write_upload_manifest (const Kovo::String<char> &path, const UPLOAD_LIST &list, const __int64 &buffer_size);

// The manifest of a variant that lists nothing at all: "[]" on the member's
// line, unlike an empty list, whose "]" stands on a line of its own.
void write_unlisted_upload_manifest (const Kovo::String<char> &path, const __int64 &buffer_size);

// The nodes ACT_mUploadPart1Json, for the frame FRAME of a layout (the
// Implement of skybox_process.h): each declares its inputs in its own order,
// each the member it reads, and lists what FRAME::LAYOUT::add_upload_entries
// adds.

// The entries that follow from the panorama table alone.
template <class FRAME>
struct PanoramaUploadManifestNode {
  explicit PanoramaUploadManifestNode (Kovo::SyntaxTree &tree) {
    using RECORD = typename FRAME::RECORD;
    action_node (
        tree, "ACT_mUploadPart1Json",
        [] (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama, const RECORD &setting) {
          UPLOAD_LIST list;
          FRAME::LAYOUT::add_upload_entries (list, panorama);
          write_upload_manifest (path_of (working, UPLOAD_PART1_JSON), list, setting.mFileWriterBufferSize);
        },
        &FRAME::VAR_mWorkingPath::mValue, &FRAME::CON_mPanorama::mPanorama, &FRAME::CON_mSetting::mSetting);
  }
};

// The entries that follow from the panorama table, the main-device set and
// the settings.
template <class FRAME>
struct UploadManifestNode {
  explicit UploadManifestNode (Kovo::SyntaxTree &tree) {
    using RECORD = typename FRAME::RECORD;
    action_node (
        tree, "ACT_mUploadPart1Json",
        [] (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama, const Kovo::BitSet<> &main_device,
            const RECORD &setting) {
          UPLOAD_LIST list;
          FRAME::LAYOUT::add_upload_entries (list, panorama, main_device, setting);
          write_upload_manifest (path_of (working, UPLOAD_PART1_JSON), list, setting.mFileWriterBufferSize);
        },
        &FRAME::VAR_mWorkingPath::mValue, &FRAME::CON_mPanorama::mPanorama,
        &FRAME::CON_mPanoramaMainDevice::mPanoramaMainDevice, &FRAME::CON_mSetting::mSetting);
  }
};

// UploadManifestNode's entries, the settings declared first.
template <class FRAME>
struct SettingFirstUploadManifestNode {
  explicit SettingFirstUploadManifestNode (Kovo::SyntaxTree &tree) {
    using RECORD = typename FRAME::RECORD;
    action_node (
        tree, "ACT_mUploadPart1Json",
        [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama,
            const Kovo::BitSet<> &main_device) {
          UPLOAD_LIST list;
          FRAME::LAYOUT::add_upload_entries (list, panorama, main_device, setting);
          write_upload_manifest (path_of (working, UPLOAD_PART1_JSON), list, setting.mFileWriterBufferSize);
        },
        &FRAME::VAR_mWorkingPath::mValue, &FRAME::CON_mSetting::mSetting, &FRAME::CON_mPanorama::mPanorama,
        &FRAME::CON_mPanoramaMainDevice::mPanoramaMainDevice);
  }
};

// The manifest that lists nothing.
template <class FRAME>
struct UnlistedUploadManifestNode {
  explicit UnlistedUploadManifestNode (Kovo::SyntaxTree &tree) {
    using RECORD = typename FRAME::RECORD;
    action_node (
        tree, "ACT_mUploadPart1Json",
        [] (const Kovo::String<char> &working, const RECORD &setting) {
          write_unlisted_upload_manifest (path_of (working, UPLOAD_PART1_JSON), setting.mFileWriterBufferSize);
        },
        &FRAME::VAR_mWorkingPath::mValue, &FRAME::CON_mSetting::mSetting);
  }
};

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
