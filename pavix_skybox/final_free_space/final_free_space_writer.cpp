/*
 * Turns the free-space grid into a CSV and an OBJ text and saves them.
 * compute_final_free_space_order has to run first: it picks the cells to write and numbers them.
 * Both texts then follow its two arrays, one giving the order of the lines, the other turning
 * linked grid positions into output numbers.
 */
#include "pavix_skybox/final_free_space/final_free_space_writer.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {
namespace WriterPrivate {

// Ten written cells need at most 10 * 512 + 64 = 5184 bytes, so a larger mFileWriterBufferSize is
// cut to that, while a smaller one stays the limit.
LENGTH obj_room (const NDS_mSetting &setting, const FINAL_FREE_SPACE_ORDER &order) {
  return FreeSpaceText::text_room (setting.mFileWriterBufferSize, order.mFinalFreeSpaceOrder.length (),
                                   M_OBJ_CELL_SIZE, M_OBJ_REST_SIZE);
}

void write_obj_links (TextWriter<unsigned char> &writer, const __int64 &vertex,
                      const Kovo::Set<__int64, ARGC<4>> &links, const FINAL_FREE_SPACE_ORDER &order) {
  for (const __int64 &slot : links) {
    const __int64 linked = order.mFinalFreeSpaceOrderInverse[slot];
    // An unwritten cell has no vertex line, so a link to it would name no vertex.
    if (linked == -1)
      continue;
    // write_line may run this builder twice, into a LineText and then straight into the writer
    // when room is short, so it must change nothing but the line.
    write_line (writer, [&] (auto &line) {
      line.put ('l');
      line.put (' ');
      line.write (vertex);
      line.put (' ');
      line.write (linked);
      line.write (Kovo::GAP);
    });
  }
}

}  // namespace WriterPrivate

FINAL_FREE_SPACE_ORDER compute_final_free_space_order (const NDS_mSetting &setting, const FINAL_FREE_SPACE &grid) {
  const LENGTH total = grid.mFinalFreeSpace.length ();
  Kovo::BitSet<> kept (total);
  for (LENGTH i = 0; i < total; i++) {
    const NDS_mFinalFreeSpace &cell = grid.mFinalFreeSpace.get (i);
    const bool linked = cell.mNeighbor.length () > 0 || cell.mDiagonal.length () > 0;
    // A cell exactly at the limit is left out. Links are counted before any cell is dropped, so a
    // kept cell may have only unwritten neighbours; its CSV links are then all -1.
    if (linked && cell.mDistance < setting.mPointCloudFreeSpaceDistanceLimit)
      kept.get (i) = true;
  }
  FINAL_FREE_SPACE_ORDER ret;
  ret.mFinalFreeSpaceOrder = kept.range ();
  // With 6 cells of which positions 2 and 5 are kept, the order is {2, 5} and the inverse {-1, -1,
  // 1, -1, -1, 2}.
  ret.mFinalFreeSpaceOrderInverse = ConsistencyProc::inverse_order (ret.mFinalFreeSpaceOrder, total, 1);
  FreeSpaceText::print_point_counts (total, ret.mFinalFreeSpaceOrder.length ());
  return ret;
}

Kovo::TextWriter<unsigned char> final_free_space_csv_text (const FINAL_FREE_SPACE &grid,
                                                            const FINAL_FREE_SPACE_ORDER &order) {
  const LENGTH rows = order.mFinalFreeSpaceOrder.length ();
  // Three rows get (3 + 2) * 512 = 2560 bytes; the multiplication runs only if the addition did
  // not overflow.
  LENGTH size = 0;
  // named for the failure text
  const bool r3x = !__builtin_add_overflow (rows, LENGTH (2), &size) &&
                   !__builtin_mul_overflow (size, WriterPrivate::M_CSV_ROW_SIZE, &size);
  dynamic_assert (r3x);
  Kovo::TextWriter<unsigned char> ret = WriterPrivate::make_writer (size);
  for (const __int64 &slot : order.mFinalFreeSpaceOrder) {
    const NDS_mFinalFreeSpace &cell = grid.mFinalFreeSpace.get (slot);
    WriterPrivate::write_line (ret, [&] (auto &line) {
      WriterPrivate::write_csv_field (line, cell.mCenter[0]);
      WriterPrivate::write_csv_field (line, cell.mCenter[1]);
      WriterPrivate::write_csv_field (line, cell.mHeight);
      WriterPrivate::write_csv_field (line, cell.mCameraDistance);
      WriterPrivate::write_csv_links (line, cell.mNeighbor, order);
      WriterPrivate::write_csv_links (line, cell.mDiagonal, order);
      line.write (Kovo::GAP);
    });
  }
  return ret;
}

Kovo::TextWriter<unsigned char> final_free_space_obj_text (const NDS_mSetting &setting, const FINAL_FREE_SPACE &grid,
                                                            const FINAL_FREE_SPACE_ORDER &order) {
  Kovo::TextWriter<unsigned char> ret = WriterPrivate::make_writer (WriterPrivate::obj_room (setting, order));
  ret.write (Kovo::GAP);
  // OBJ numbers vertices from 1 as they appear, so these lines must keep this order: entry i
  // becomes vertex i + 1, the number the inverse array holds.
  for (const __int64 &slot : order.mFinalFreeSpaceOrder) {
    const NDS_mFinalFreeSpace &cell = grid.mFinalFreeSpace.get (slot);
    WriterPrivate::write_line (ret, [&] (auto &line) {
      line.put ('v');
      line.put (' ');
      line.write (cell.mCenter[0]);
      line.put (' ');
      line.write (cell.mCenter[1]);
      line.put (' ');
      line.write (cell.mHeight);
      line.write (Kovo::GAP);
    });
  }
  ret.write (Kovo::GAP);
  for (LENGTH i = 0; i < order.mFinalFreeSpaceOrder.length (); i++) {
    const NDS_mFinalFreeSpace &cell = grid.mFinalFreeSpace.get (order.mFinalFreeSpaceOrder[i]);
    WriterPrivate::write_obj_links (ret, i + 1, cell.mNeighbor, order);
    WriterPrivate::write_obj_links (ret, i + 1, cell.mDiagonal, order);
  }
  ret.write (Kovo::GAP);
  return ret;
}

void compute_write_final_free_space_csv (const Kovo::String<char> &path, const FINAL_FREE_SPACE &grid,
                                         const FINAL_FREE_SPACE_ORDER &order) {
  const Kovo::TextWriter<unsigned char> text = final_free_space_csv_text (grid, order);
  Kovo::FileSystemProc::save_file (path, text.raw ());
}

void compute_write_final_free_space_obj (const Kovo::String<char> &path, const NDS_mSetting &setting,
                                         const FINAL_FREE_SPACE &grid, const FINAL_FREE_SPACE_ORDER &order) {
  const Kovo::TextWriter<unsigned char> text = final_free_space_obj_text (setting, grid, order);
  // raw () hands over only the bytes written, not the buffer's unused room.
  Kovo::FileSystemProc::save_file (path, text.raw ());
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
