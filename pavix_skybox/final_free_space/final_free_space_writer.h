#pragma once
// The written part of the free-space grid and its two files. A cell is
// written when it has a link and lies within the walking-distance limit; its
// output number is its 1-based rank among the written cells by position.
// Links to cells that are not written are left out of both files.
//
// "final_freespace.csv": one row per written cell, twelve fields each
// followed by a space, CR LF: x, y, floor height and camera distance as
// float text, then the numbers of up to four 4-neighbours and of up to four
// diagonal neighbours, each group filled up with -1.
//
// "final_freespace.obj": an empty line, "v x y height" per written cell, an
// empty line, "l a b" per link from each end, an empty line; CR LF ends.
//
// Each text is built whole in one buffer and saved in one write, so a text
// that does not fit fails before any file is touched.

#include <cmath>
#include <cstdint>

#include "kovo/array/array.h"
#include "kovo/array/bit_set.h"
#include "kovo/array/set.h"
#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/math/math_proc.h"
#include "kovo/runtime/file_system_proc.h"
#include "kovo/stream/manipulators.h"
#include "kovo/stream/text_writer.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/final_free_space/final_free_space_records.h"
#include "pavix_skybox/free_space_text.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

namespace WriterPrivate {

using Kovo::TextWriter;

// Bytes of room per CSV row: twelve fields of at most 14 characters and their
// spaces stay far below it.
inline constexpr LENGTH M_CSV_ROW_SIZE = 512;

// Bytes of room per written cell in the OBJ text: its vertex line ("v ", three
// doubles of at most 28 characters, two spaces, CR LF) and at most eight link
// lines ("l ", two integers of at most 20 characters, a space, CR LF), with
// room to spare; and for the three empty lines and the writer's own margin.
inline constexpr LENGTH M_OBJ_CELL_SIZE = 512;
inline constexpr LENGTH M_OBJ_REST_SIZE = 64;

// The OBJ buffer: mFileWriterBufferSize bytes, or fewer when the text cannot
// need them. A text that fits the smaller buffer fits the larger one, and a
// text that cannot fit the larger gets the larger, so the outcome is the
// same, without filling the default 256 MiB for a grid of a few cells.
LENGTH obj_room (const NDS_mSetting &setting, const FINAL_FREE_SPACE_ORDER &order);

using FreeSpaceText::make_writer;
using FreeSpaceText::write_csv_field;
using FreeSpaceText::write_line;

// The written numbers of a link set, in set order, each followed by a space,
// then "-1 " for every one missing up to four; into a FreeSpaceText line.
template <class LINE>
void write_csv_links (LINE &line, const Kovo::Set<__int64, ARGC<4>> &links, const FINAL_FREE_SPACE_ORDER &order) {
  LENGTH count = 0;
  for (const __int64 &slot : links) {
    const __int64 row = order.mFinalFreeSpaceOrderInverse[slot];
    if (row == -1)
      continue;
    line.write (__int64 (std::int32_t (row)));
    line.put (' ');
    count++;
  }
  for (LENGTH i = count; i < 4; i++) {
    line.write (__int64 (-1));
    line.put (' ');
  }
}

// The "l" lines from the vertex to its written linked cells.
void write_obj_links (TextWriter<unsigned char> &writer, const __int64 &vertex,
                      const Kovo::Set<__int64, ARGC<4>> &links, const FINAL_FREE_SPACE_ORDER &order);

}  // namespace WriterPrivate

// The cells to write, and each position's output number.
FINAL_FREE_SPACE_ORDER compute_final_free_space_order (const NDS_mSetting &setting, const FINAL_FREE_SPACE &grid);

// The CSV text in a writer of (N + 2) x 512 bytes, N the written cells.
Kovo::TextWriter<unsigned char> final_free_space_csv_text (const FINAL_FREE_SPACE &grid,
                                                            const FINAL_FREE_SPACE_ORDER &order);

// The OBJ text in a writer of mFileWriterBufferSize bytes (see obj_room).
Kovo::TextWriter<unsigned char> final_free_space_obj_text (const NDS_mSetting &setting, const FINAL_FREE_SPACE &grid,
                                                            const FINAL_FREE_SPACE_ORDER &order);

void compute_write_final_free_space_csv (const Kovo::String<char> &path, const FINAL_FREE_SPACE &grid,
                                         const FINAL_FREE_SPACE_ORDER &order);

void compute_write_final_free_space_obj (const Kovo::String<char> &path, const NDS_mSetting &setting,
                                         const FINAL_FREE_SPACE &grid, const FINAL_FREE_SPACE_ORDER &order);

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
