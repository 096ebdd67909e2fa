/*
 * Decides which grid nodes are kept and turns them into the CSV and OBJ texts.
 * compute_free_space_order has to run first, because both texts depend on its tables: the list of
 * kept nodes gives the CSV its lines, and the inverse table renumbers neighbours in the CSV and
 * filters links in the OBJ. The text functions only read the grid and leave the line building to
 * write_lines, and the two write functions at the end join a text with its path.
 */
#include "pavix_skybox/easy_free_space/free_space_writer.h"

#include <cmath>
#include <cstdint>

#include "kovo/array/bit_set.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/math/math_proc.h"
#include "kovo/runtime/file_system_proc.h"
#include "kovo/runtime/runtime_proc.h"
#include "kovo/stream/manipulators.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/free_space_text.h"
#include "pavix_skybox/process_paths.h"

namespace Pavix {
namespace EasyFreeSpaceProcess {
namespace Private {
namespace WriterPrivate {

// The byte writer and the float field are those of the FinalFreeSpace files,
// whose line layout these files share.
using FreeSpaceText::make_writer;
using FreeSpaceText::write_csv_field;
using FreeSpaceText::write_line;
using FreeSpaceText::write_lines;

// The bound counts all nodes, because a node that is not kept still gets a vertex line: 1000 nodes
// make it 1000 * 288 + 64 = 288064 bytes.
LENGTH obj_room (const NDS_mSetting &setting, const EASY_FREE_SPACE &grid) {
  return FreeSpaceText::text_room (setting.mFileWriterBufferSize, grid.mEasyFreeSpace.length (), M_OBJ_NODE_SIZE,
                                   M_TEXT_REST_SIZE);
}

namespace {

// Element 0 swaps the second and third coordinates, so the ground point (2, 3, 0, 1) becomes (2,
// 0, 3, 1). The camera point is not written to either file.
Kovo::Vector<double> file_point (const EASY_MATRICES &matrices, const NDS_mEasyFreeSpace &node) {
  return matrices[0] * node.mGroundPoint;
}

}  // namespace

}  // namespace WriterPrivate

namespace {

// The files' texts are built on every hardware thread, as the grid is.
__int64 writer_threads () { return __int64 (Kovo::RuntimeProc::thread_concurrency ()); }

}  // namespace

// Reads the distances compute_source has set. Both tables refer to node numbers, so the result is
// valid only with the grid it was made from.
EASY_FREE_SPACE_ORDER compute_free_space_order (const EASY_FREE_SPACE &grid, const NDS_mEasyPointCloudOption &option) {
  const LENGTH total = grid.mEasyFreeSpace.length ();
  Kovo::BitSet<> kept (total);
  for (LENGTH n = 0; n < total; n++) {
    const NDS_mEasyFreeSpace &node = grid.mEasyFreeSpace.get (n);
    bool linked = false;
    for (const __int64 &m : node.mNeighbor)
      linked = linked || m != -1;
    // compute_source leaves a node at 0 or at infinity, so a limit of 10 keeps just the linked
    // nodes of the chosen group. An infinite limit does the same, since infinity >= infinity
    // holds, and a limit of 0 or less keeps nothing.
    if (linked && !(node.mDistance >= option.mDistanceLimit))
      kept.get (n) = true;
  }
  EASY_FREE_SPACE_ORDER ret;
  ret.mEasyFreeSpaceOrder = kept.range ();
  // With nodes 2 and 5 kept out of six, the inverse reads -1, -1, 1, -1, -1, 2.
  ret.mEasyFreeSpaceOrderInverse = ConsistencyProc::inverse_order (ret.mEasyFreeSpaceOrder, total, 1);
  FreeSpaceText::print_point_counts (total, ret.mEasyFreeSpaceOrder.length ());
  return ret;
}

Kovo::TextWriter<unsigned char> free_space_csv_text (const EASY_FREE_SPACE &grid, const EASY_FREE_SPACE_ORDER &order,
                                                     const EASY_MATRICES &matrices, const __int64 &threads) {
  // Fewer than 2^31 nodes: the size cannot overflow.
  const LENGTH size =
      order.mEasyFreeSpaceOrder.length () * WriterPrivate::M_CSV_LINE_SIZE + WriterPrivate::M_TEXT_REST_SIZE;
  Kovo::TextWriter<unsigned char> ret = WriterPrivate::make_writer (size);
  WriterPrivate::write_lines (ret, order.mEasyFreeSpaceOrder.length (), threads, [&] (auto &lines, const LENGTH &i) {
    const NDS_mEasyFreeSpace &node = grid.mEasyFreeSpace.get (order.mEasyFreeSpaceOrder[i]);
    const Kovo::Vector<double> point = WriterPrivate::file_point (matrices, node);
    lines.add ([&] (auto &line) {
      WriterPrivate::write_csv_field (line, point[0]);
      WriterPrivate::write_csv_field (line, point[1]);
      WriterPrivate::write_csv_field (line, point[2]);
      WriterPrivate::write_csv_field (line, node.mWeight);
      for (const __int64 &m : node.mNeighbor) {
        // The -1 test must come first, as an empty slot would otherwise index in front of the
        // table.
        const __int64 number = m == -1 ? -1 : order.mEasyFreeSpaceOrderInverse[m];
        // Output numbers stay below 2^31, so the cast changes none of them and holds the field to
        // the eleven characters that M_CSV_LINE_SIZE counts.
        line.write (__int64 (std::int32_t (number)));
        line.put (' ');
      }
      line.write (Kovo::GAP);
    });
  });
  return ret;
}

Kovo::TextWriter<unsigned char> free_space_obj_text (const NDS_mSetting &setting, const EASY_FREE_SPACE &grid,
                                                     const EASY_FREE_SPACE_ORDER &order, const EASY_MATRICES &matrices,
                                                     const __int64 &threads) {
  Kovo::TextWriter<unsigned char> ret = WriterPrivate::make_writer (WriterPrivate::obj_room (setting, grid));
  const LENGTH total = grid.mEasyFreeSpace.length ();
  ret.write (Kovo::GAP);
  // No node may be skipped here: link lines name vertices by position, so one missing line would
  // shift the number of every later vertex.
  WriterPrivate::write_lines (ret, total, threads, [&] (auto &lines, const LENGTH &n) {
    const Kovo::Vector<double> point = WriterPrivate::file_point (matrices, grid.mEasyFreeSpace.get (n));
    lines.add ([&] (auto &line) {
      line.put ('v');
      line.put (' ');
      line.write (point[0]);
      line.put (' ');
      line.write (point[1]);
      line.put (' ');
      line.write (point[2]);
      line.write (Kovo::GAP);
    });
  });
  ret.write (Kovo::GAP);
  WriterPrivate::write_lines (ret, total, threads, [&] (auto &lines, const LENGTH &n) {
    for (const __int64 &m : grid.mEasyFreeSpace.get (n).mNeighbor) {
      // Only the neighbour is looked up, not n itself: linked nodes share a group and so a
      // distance, which means a kept neighbour implies a kept n. A link between two kept nodes is
      // written twice, once from each end.
      if (m == -1 || order.mEasyFreeSpaceOrderInverse[m] == -1)
        continue;
      lines.add ([&] (auto &line) {
        line.put ('l');
        line.put (' ');
        // These are node numbers plus one, not the output numbers of the CSV, because the vertex
        // list above holds every node.
        line.write (__int64 (n + 1));
        line.put (' ');
        line.write (__int64 (m + 1));
        line.write (Kovo::GAP);
      });
    }
  });
  ret.write (Kovo::GAP);
  return ret;
}

void write_free_space_csv (const Kovo::String<char> &working, const EASY_FREE_SPACE &grid,
                           const EASY_FREE_SPACE_ORDER &order, const EASY_MATRICES &matrices) {
  const Kovo::TextWriter<unsigned char> text = free_space_csv_text (grid, order, matrices, writer_threads ());
  Kovo::FileSystemProc::save_file (path_of (working, FREE_SPACE_CSV), text.raw ());
}

// Takes the setting because the OBJ buffer depends on mFileWriterBufferSize, while the CSV buffer
// is sized from the kept nodes alone.
void write_free_space_obj (const Kovo::String<char> &working, const NDS_mSetting &setting, const EASY_FREE_SPACE &grid,
                           const EASY_FREE_SPACE_ORDER &order, const EASY_MATRICES &matrices) {
  const Kovo::TextWriter<unsigned char> text =
      free_space_obj_text (setting, grid, order, matrices, writer_threads ());
  Kovo::FileSystemProc::save_file (path_of (working, FREE_SPACE_OBJ), text.raw ());
}

}  // namespace Private
}  // namespace EasyFreeSpaceProcess
}  // namespace Pavix
