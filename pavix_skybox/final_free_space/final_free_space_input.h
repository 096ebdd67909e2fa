#pragma once
// The inputs of the FinalFreeSpace process and what comes straight from them:
// the panorama poses of "caches/panorama.json", the chunk table of
// "caches/reconstruction/chunk.json", the point records of
// "caches/reconstruction/final.bin", the conversion of a stored point to a
// vector, the bounding box of the points and the k-d tree over them.
//
// Members are read with defaults: an absent key, an item that is no object
// or a text that does not convert gives the default, silently. What would
// make a later step wrong or unsafe is refused here, each with its own check.

#include <limits>

#include "kovo/array/array.h"
#include "kovo/array/bit_set.h"
#include "kovo/array/set.h"
#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/function.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/math/matrix.h"
#include "kovo/math/vector.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_common/database_lite.h"
#include "pavix_common/kd_tree.h"
#include "pavix_common/memory_budget.h"
#include "pavix_skybox/byte_text.h"
#include "pavix_skybox/final_free_space/final_free_space_records.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

// The value of the conversion node. Hot loops call to_vector directly; the
// function holds the plain function and allocates nothing.
using TO_VECTOR = Kovo::Function<Kovo::Vector<double> (const Kovo::Array<float, ARGC<3>> &, const float &)>;

TO_VECTOR make_to_vector ();

// Whether a + b is a 64-bit integer.
bool sum_fits (const __int64 &a, const __int64 &b);

// Whether the node is a JSON object, the only root that holds members.
bool is_json_object (const Kovo::JsonParser &node);

// Whether the node can be a table: an array, or missing or null (no items).
bool is_json_array_or_null (const Kovo::JsonParser &node);

// x, y, z of the member of item, doubles with default 0.
Kovo::Array<double, ARGC<3>> read_triple (const Kovo::JsonParser &item);

// Quaternion x, y, z, w of "rotation", then x, y, z of "translation".
ConsistencyProc::POSE read_pose (const Kovo::JsonParser &pose);

// One record per item of "sweepLocations", in file order. An item's "id"
// (default: its position) is how "visibles" of the other items name it; of
// two items with one id the first keeps it. The "uuid" becomes a file name
// below "caches/reimages/", so it must be a single path component. A
// document that is no object, or whose table is no array, is refused: read
// as no items it would replace the results of a good run with empty ones.
Kovo::Array<NDS_mPanorama, ARGC<-2>> compute_read_panorama (const Kovo::JsonParser &document);

// One record per item of "chunk", in file order, and in total_length the sum
// of their lengths, the number of records "final.bin" must hold. Beyond the
// begin + length = end rule, a negative length and a sum that leaves the
// 64-bit range are refused: either would make that count meaningless. The
// document must be an object and its table an array, or missing or null.
Kovo::Array<NDS_mFinalPointCloudChunk, ARGC<-2>> compute_read_chunk (const Kovo::JsonParser &document,
                                                                    __int64 &total_length);

// The records of the store at path ("caches/reconstruction/final.bin" of the
// working folder), record i at position i; the store's header is checked
// when it is linked and must count exactly total_length records. Before the
// array is made the count is compared, and it must be one that the file's
// size can hold and the machine's memory can take: a table and a header that
// agree on a count far beyond the file allocate nothing. The records are
// copied a chunk at a time; a file shorter than its chunks fails when a
// view is mapped.
Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> compute_read_point_cloud (const Kovo::String<char> &path,
                                                                     const __int64 &total_length);

// [axis][0] the least and [axis][1] the greatest coordinate of the points; a
// NaN coordinate moves neither bound. An empty cloud fails on the x axis.
BOUNDING_BOX compute_bounding_box (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud);

// The tree's point i is point i of the cloud; it refuses an empty cloud and
// a point that is not finite.
KD_Tree compute_kd_tree (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud);

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
