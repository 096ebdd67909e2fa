#pragma once
// The kept nodes of the free-space grid and their two files. A node is kept
// when it has a link and its walking distance lies below the distance limit;
// its output number is its 1-based rank among the kept nodes by number.
// Both files give positions in the files' frame: a node's ground point
// through element 0 of the axis matrices.
//
// "final_freespace.csv": one line per kept node, twelve values each followed
// by a space, CR LF: x, y (the ground height), z and the weight as float
// text, then the output numbers of the neighbours in slots 0 to 7, -1 for an
// empty slot or a neighbour that is not kept.
//
// "final_freespace.obj": an empty line, "v x y z" for every node, kept or
// not (node n is vertex n + 1), an empty line, "l n m" from each node n to
// each kept neighbour m, slot by slot, an empty line; CR LF ends.
//
// Each text is built whole in one buffer and saved in one write, so a text
// that does not fit fails before any file is touched.

#include "kovo/array/array.h"
#include "kovo/array/string.h"
#include "kovo/core/tags.h"
#include "kovo/stream/text_writer.h"
#include "pavix_skybox/easy_free_space/easy_free_space_paths.h"
#include "pavix_skybox/easy_free_space/easy_free_space_records.h"
#include "pavix_skybox/easy_free_space/free_space_grid.h"

namespace Pavix {
namespace EasyFreeSpaceProcess {
namespace Private {

namespace WriterPrivate {

// Bytes of room per CSV line: four float texts of at most 12 characters and
// eight integers of at most 11, each with its space, and CR LF need 150.
inline constexpr LENGTH M_CSV_LINE_SIZE = 160;

// Bytes of room per node in the OBJ text: its vertex line ("v ", three double
// texts of at most 20 characters, two spaces, CR LF: 66) and at most eight
// link lines ("l ", two vertex numbers below 2^31, a space, CR LF: 25 each).
inline constexpr LENGTH M_OBJ_NODE_SIZE = 288;

// Room for the empty lines and the writer's margin after a line end.
inline constexpr LENGTH M_TEXT_REST_SIZE = 64;

// The OBJ buffer: mFileWriterBufferSize bytes, or fewer when the text cannot
// need them. A text that fits the smaller buffer fits the larger one, and a
// setting below the bound is kept as it is, so a setting too small for the
// text fails as it would with a buffer of its own size.
LENGTH obj_room (const NDS_mSetting &setting, const EASY_FREE_SPACE &grid);

}  // namespace WriterPrivate

// What one node costs the run until both files are written: its grid, its
// entries in the order (a kept number and an output number) and its room in
// the CSV and the OBJ texts.
inline constexpr LENGTH EASY_NODE_BYTES = GRID_NODE_BYTES + 2 * LENGTH (sizeof (__int64)) +
                                          WriterPrivate::M_CSV_LINE_SIZE + WriterPrivate::M_OBJ_NODE_SIZE;

// The kept nodes and each node's output number; two console lines give
// their counts.
EASY_FREE_SPACE_ORDER compute_free_space_order (const EASY_FREE_SPACE &grid, const NDS_mEasyPointCloudOption &option);

// The CSV text, in a buffer sized for the kept nodes, its lines built on
// `threads` workers (the same bytes on any number).
Kovo::TextWriter<unsigned char> free_space_csv_text (const EASY_FREE_SPACE &grid, const EASY_FREE_SPACE_ORDER &order,
                                                     const EASY_MATRICES &matrices, const __int64 &threads = 1);

// The OBJ text, in a buffer of mFileWriterBufferSize bytes (see obj_room),
// its lines built on `threads` workers (the same bytes and failures on any number).
Kovo::TextWriter<unsigned char> free_space_obj_text (const NDS_mSetting &setting, const EASY_FREE_SPACE &grid,
                                                     const EASY_FREE_SPACE_ORDER &order, const EASY_MATRICES &matrices,
                                                     const __int64 &threads = 1);

// Saves the CSV text as the working folder's FREE_SPACE_CSV; the texts of
// both files are built on every hardware thread.
void write_free_space_csv (const Kovo::String<char> &working, const EASY_FREE_SPACE &grid,
                           const EASY_FREE_SPACE_ORDER &order, const EASY_MATRICES &matrices);

// Saves the OBJ text as the working folder's FREE_SPACE_OBJ.
void write_free_space_obj (const Kovo::String<char> &working, const NDS_mSetting &setting, const EASY_FREE_SPACE &grid,
                           const EASY_FREE_SPACE_ORDER &order, const EASY_MATRICES &matrices);

}  // namespace Private
}  // namespace EasyFreeSpaceProcess
}  // namespace Pavix
