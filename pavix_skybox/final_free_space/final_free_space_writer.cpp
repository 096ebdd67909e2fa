#include "pavix_skybox/final_free_space/final_free_space_writer.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {
namespace WriterPrivate {

LENGTH obj_room (const NDS_mSetting &setting, const FINAL_FREE_SPACE_ORDER &order) {
  LENGTH r1x = 0;
  if (__builtin_mul_overflow (order.mFinalFreeSpaceOrder.length (), M_OBJ_CELL_SIZE, &r1x) ||
      __builtin_add_overflow (r1x, M_OBJ_REST_SIZE, &r1x))
    return setting.mFileWriterBufferSize;
  return Kovo::_MIN_ (setting.mFileWriterBufferSize, r1x);
}

void put (TextWriter<unsigned char> &writer, const char &item) {
  writer.write ((unsigned char) (item));
}

TextWriter<unsigned char> make_writer (const LENGTH &size) {
  return TextWriter<unsigned char> (Kovo::SharedRef<Kovo::Buffer<unsigned char, ARGC<-1>>>::make (size));
}

void write_csv_links (TextWriter<unsigned char> &writer, const Kovo::Set<__int64, ARGC<4>> &links,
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

void write_csv_field (TextWriter<unsigned char> &writer, const double &item) {
  writer.write (float (item));
  put (writer, ' ');
}

void write_obj_links (TextWriter<unsigned char> &writer, const __int64 &a, const Kovo::Set<__int64, ARGC<4>> &links,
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

FINAL_FREE_SPACE_ORDER compute_final_free_space_order (const NDS_mSetting &setting, const FINAL_FREE_SPACE &grid) {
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

Kovo::TextWriter<unsigned char> final_free_space_csv_text (const FINAL_FREE_SPACE &grid,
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

Kovo::TextWriter<unsigned char> final_free_space_obj_text (const NDS_mSetting &setting, const FINAL_FREE_SPACE &grid,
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

void compute_write_final_free_space_csv (const Kovo::String<char> &path, const FINAL_FREE_SPACE &grid,
                                         const FINAL_FREE_SPACE_ORDER &order) {
  const Kovo::TextWriter<unsigned char> r1x = final_free_space_csv_text (grid, order);
  Kovo::FileSystemProc::save_file (path, r1x.raw ());
}

void compute_write_final_free_space_obj (const Kovo::String<char> &path, const NDS_mSetting &setting,
                                         const FINAL_FREE_SPACE &grid, const FINAL_FREE_SPACE_ORDER &order) {
  const Kovo::TextWriter<unsigned char> r1x = final_free_space_obj_text (setting, grid, order);
  Kovo::FileSystemProc::save_file (path, r1x.raw ());
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
