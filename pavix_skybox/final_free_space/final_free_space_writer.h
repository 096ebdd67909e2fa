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
inline LENGTH obj_room (const NDS_mSetting &setting, const FINAL_FREE_SPACE_ORDER &order) {
  LENGTH r1x = 0;
  if (__builtin_mul_overflow (order.mFinalFreeSpaceOrder.length (), M_OBJ_CELL_SIZE, &r1x) ||
      __builtin_add_overflow (r1x, M_OBJ_REST_SIZE, &r1x))
    return setting.mFileWriterBufferSize;
  return Kovo::_MIN_ (setting.mFileWriterBufferSize, r1x);
}

inline void put (TextWriter<unsigned char> &writer, const char &item) { writer.write ((unsigned char) (item)); }

// A writer over a new buffer of size bytes, which it keeps alive.
inline TextWriter<unsigned char> make_writer (const LENGTH &size) {
  return TextWriter<unsigned char> (Kovo::SharedRef<Kovo::Buffer<unsigned char, ARGC<-1>>>::make (size));
}

// The written numbers of a link set, in set order, each followed by a space,
// then "-1 " for every one missing up to four.
inline void write_csv_links (TextWriter<unsigned char> &writer, const Kovo::Set<__int64, ARGC<4>> &links,
                             const FINAL_FREE_SPACE_ORDER &order) {
  LENGTH count = 0;
  for (const __int64 &q : links) {
    const __int64 r1x = order.mFinalFreeSpaceOrderInverse[q];
    if (r1x == -1)
      continue;
    writer.write (__int64 (std::int32_t (r1x)));
    put (writer, ' ');
    count++;
  }
  for (LENGTH i = count; i < 4; i++) {
    writer.write (__int64 (-1));
    put (writer, ' ');
  }
}

// A field narrowed to float32 and written in the float form.
inline void write_csv_field (TextWriter<unsigned char> &writer, const double &item) {
  writer.write (float (item));
  put (writer, ' ');
}

// The "l" lines from cell a to its written linked cells.
inline void write_obj_links (TextWriter<unsigned char> &writer, const __int64 &a, const Kovo::Set<__int64, ARGC<4>> &links,
                             const FINAL_FREE_SPACE_ORDER &order) {
  for (const __int64 &q : links) {
    const __int64 r1x = order.mFinalFreeSpaceOrderInverse[q];
    if (r1x == -1)
      continue;
    put (writer, 'l');
    put (writer, ' ');
    writer.write (a);
    put (writer, ' ');
    writer.write (r1x);
    writer.write (Kovo::GAP);
  }
}

}  // namespace WriterPrivate

// The cells to write, and each position's output number.
inline FINAL_FREE_SPACE_ORDER compute_final_free_space_order (const NDS_mSetting &setting, const FINAL_FREE_SPACE &grid) {
  const LENGTH r1x = grid.mFinalFreeSpace.length ();
  Kovo::BitSet<> rax (r1x);
  for (LENGTH i = 0; i < r1x; i++) {
    const NDS_mFinalFreeSpace &r2x = grid.mFinalFreeSpace.get (i);
    const bool r3x = r2x.mNeighbor.length () > 0 || r2x.mDiagonal.length () > 0;
    if (r3x && r2x.mDistance < setting.mPointCloudFreeSpaceDistanceLimit)
      rax.get (i) = true;
  }
  FINAL_FREE_SPACE_ORDER ret;
  ret.mFinalFreeSpaceOrder = rax.range ();
  ret.mFinalFreeSpaceOrderInverse = ConsistencyProc::inverse_order (ret.mFinalFreeSpaceOrder, r1x, 1);
  const LENGTH r4x = ret.mFinalFreeSpaceOrder.length ();
  Kovo::ConsoleProc::debug ("total points count = ", r1x);
  // Rounded half up to one decimal, then cut to a multiple of 0.1.
  const double r5x = double (r4x) * Kovo::MathProc::inverse (double (r1x)) * 100 + 0.05;
  const double r6x = std::trunc (r5x * 10) * 0.1;
  Kovo::ConsoleProc::debug ("rest points count = ", r4x, " (", r6x, "%)");
  return ret;
}

// The CSV text in a writer of (N + 2) x 512 bytes, N the written cells.
inline Kovo::TextWriter<unsigned char> final_free_space_csv_text (const FINAL_FREE_SPACE &grid,
                                                                   const FINAL_FREE_SPACE_ORDER &order) {
  const LENGTH r1x = order.mFinalFreeSpaceOrder.length ();
  LENGTH r2x = 0;
  const bool r3x = !__builtin_add_overflow (r1x, LENGTH (2), &r2x) &&
                   !__builtin_mul_overflow (r2x, WriterPrivate::M_CSV_ROW_SIZE, &r2x);
  dynamic_assert (r3x);
  Kovo::TextWriter<unsigned char> ret = WriterPrivate::make_writer (r2x);
  for (const __int64 &p : order.mFinalFreeSpaceOrder) {
    const NDS_mFinalFreeSpace &r4x = grid.mFinalFreeSpace.get (p);
    WriterPrivate::write_csv_field (ret, r4x.mCenter[0]);
    WriterPrivate::write_csv_field (ret, r4x.mCenter[1]);
    WriterPrivate::write_csv_field (ret, r4x.mHeight);
    WriterPrivate::write_csv_field (ret, r4x.mCameraDistance);
    WriterPrivate::write_csv_links (ret, r4x.mNeighbor, order);
    WriterPrivate::write_csv_links (ret, r4x.mDiagonal, order);
    ret.write (Kovo::GAP);
  }
  return ret;
}

// The OBJ text in a writer of mFileWriterBufferSize bytes (see obj_room).
inline Kovo::TextWriter<unsigned char> final_free_space_obj_text (const NDS_mSetting &setting, const FINAL_FREE_SPACE &grid,
                                                                   const FINAL_FREE_SPACE_ORDER &order) {
  Kovo::TextWriter<unsigned char> ret = WriterPrivate::make_writer (WriterPrivate::obj_room (setting, order));
  ret.write (Kovo::GAP);
  for (const __int64 &p : order.mFinalFreeSpaceOrder) {
    const NDS_mFinalFreeSpace &r1x = grid.mFinalFreeSpace.get (p);
    WriterPrivate::put (ret, 'v');
    WriterPrivate::put (ret, ' ');
    ret.write (r1x.mCenter[0]);
    WriterPrivate::put (ret, ' ');
    ret.write (r1x.mCenter[1]);
    WriterPrivate::put (ret, ' ');
    ret.write (r1x.mHeight);
    ret.write (Kovo::GAP);
  }
  ret.write (Kovo::GAP);
  for (LENGTH i = 0; i < order.mFinalFreeSpaceOrder.length (); i++) {
    const NDS_mFinalFreeSpace &r2x = grid.mFinalFreeSpace.get (order.mFinalFreeSpaceOrder[i]);
    WriterPrivate::write_obj_links (ret, i + 1, r2x.mNeighbor, order);
    WriterPrivate::write_obj_links (ret, i + 1, r2x.mDiagonal, order);
  }
  ret.write (Kovo::GAP);
  return ret;
}

inline void compute_write_final_free_space_csv (const Kovo::String<char> &path, const FINAL_FREE_SPACE &grid,
                                                const FINAL_FREE_SPACE_ORDER &order) {
  const Kovo::TextWriter<unsigned char> r1x = final_free_space_csv_text (grid, order);
  Kovo::FileSystemProc::save_file (path, r1x.raw ());
}

inline void compute_write_final_free_space_obj (const Kovo::String<char> &path, const NDS_mSetting &setting,
                                                const FINAL_FREE_SPACE &grid, const FINAL_FREE_SPACE_ORDER &order) {
  const Kovo::TextWriter<unsigned char> r1x = final_free_space_obj_text (setting, grid, order);
  Kovo::FileSystemProc::save_file (path, r1x.raw ());
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
