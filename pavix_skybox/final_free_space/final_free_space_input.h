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

inline TO_VECTOR make_to_vector () { return TO_VECTOR (&to_vector); }

// Whether a + b is a 64-bit integer.
inline bool sum_fits (const __int64 &a, const __int64 &b) {
  __int64 r1x = 0;
  return !__builtin_add_overflow (a, b, &r1x);
}

// Whether the node is a JSON object, the only root that holds members.
inline bool is_json_object (const Kovo::JsonParser &node) { return node.object_type (); }

// Whether the node can be a table: an array, or missing or null (no items).
inline bool is_json_array_or_null (const Kovo::JsonParser &node) { return !node.exist () || node.array_type (); }

// x, y, z of the member of item, doubles with default 0.
inline Kovo::Array<double, ARGC<3>> read_triple (const Kovo::JsonParser &item) {
  Kovo::Array<double, ARGC<3>> ret;
  ret[0] = item.child (byte_text ("x")).value (0.0);
  ret[1] = item.child (byte_text ("y")).value (0.0);
  ret[2] = item.child (byte_text ("z")).value (0.0);
  return ret;
}

// Quaternion x, y, z, w of "rotation", then x, y, z of "translation".
inline ConsistencyProc::POSE read_pose (const Kovo::JsonParser &pose) {
  const Kovo::JsonParser r1x = pose.child (byte_text ("rotation"));
  const Kovo::Array<double, ARGC<3>> r2x = read_triple (pose.child (byte_text ("translation")));
  ConsistencyProc::POSE ret;
  ret[0] = r1x.child (byte_text ("x")).value (0.0);
  ret[1] = r1x.child (byte_text ("y")).value (0.0);
  ret[2] = r1x.child (byte_text ("z")).value (0.0);
  ret[3] = r1x.child (byte_text ("w")).value (0.0);
  ret[4] = r2x[0];
  ret[5] = r2x[1];
  ret[6] = r2x[2];
  return ret;
}

// One record per item of "sweepLocations", in file order. An item's "id"
// (default: its position) is how "visibles" of the other items name it; of
// two items with one id the first keeps it. The "uuid" becomes a file name
// below "caches/reimages/", so it must be a single path component. A
// document that is no object, or whose table is no array, is refused: read
// as no items it would replace the results of a good run with empty ones.
inline Kovo::Array<NDS_mPanorama, ARGC<-2>> compute_read_panorama (const Kovo::JsonParser &document) {
  dynamic_assert (is_json_object (document));
  const Kovo::JsonParser sweep_locations = document.child (byte_text ("sweepLocations"));
  dynamic_assert (is_json_array_or_null (sweep_locations));
  const Kovo::Array<Kovo::JsonParser, ARGC<-2>> rax = sweep_locations.child_array ();
  const LENGTH n = rax.size ();
  Kovo::Array<NDS_mPanorama, ARGC<-2>> mPanorama (n);
  Kovo::Set<__int64> rbx (n);
  for (LENGTH i = 0; i < n; i++) {
    const Kovo::JsonParser &r1x = rax[i];
    rbx.add (r1x.child (byte_text ("id")).value (__int64 (i)), i);
    mPanorama[i].mName = r1x.child (byte_text ("uuid")).value (Kovo::String<char> ());
    dynamic_assert (!mPanorama[i].mName.empty ());
    dynamic_assert (ConsistencyProc::is_path_name (mPanorama[i].mName));
    mPanorama[i].mPose = ConsistencyProc::compute_pose_matrix (read_pose (r1x.child (byte_text ("pose"))));
    mPanorama[i].mPoseInverse = mPanorama[i].mPose.inverse ();
    mPanorama[i].mCamera = mPanorama[i].mPose * Kovo::Vector<double> (0, 0, 0, 1);
    const Kovo::Array<double, ARGC<3>> r7x = read_triple (r1x.child (byte_text ("puck")));
    mPanorama[i].mPuck = Kovo::Vector<double> (r7x[0], r7x[1], r7x[2], 1);
    mPanorama[i].mGroup = r1x.child (byte_text ("group")).value (__int64 (0));
    mPanorama[i].mSubGroup = r1x.child (byte_text ("subgroup")).value (__int64 (0));
    const __int64 r8x = mPanorama[i].mGroup;
    dynamic_assert (r8x >= 0);
    const __int64 r9x = mPanorama[i].mSubGroup;
    dynamic_assert (r9x >= 0);
    mPanorama[i].mDevice = r1x.child (byte_text ("device")).value (__int64 (0));
    mPanorama[i].mSubDevice = r1x.child (byte_text ("subdevice")).value (__int64 (0));
    const __int64 r10x = mPanorama[i].mDevice;
    dynamic_assert (r10x >= 0);
    const __int64 r11x = mPanorama[i].mSubDevice;
    dynamic_assert (r11x >= 0);
  }
  // Every id is known only now, so "visibles" may name later items too.
  for (LENGTH i = 0; i < n; i++) {
    mPanorama[i].mVisibles = Kovo::BitSet<> (n);
    const Kovo::Array<Kovo::JsonParser, ARGC<-2>> r12x = rax[i].child (byte_text ("visibles")).child_array ();
    ConsistencyProc::compute_read_array_from_json (r12x, rbx, mPanorama[i].mVisibles);
  }
  return mPanorama;
}

// One record per item of "chunk", in file order, and in total_length the sum
// of their lengths, the number of records "final.bin" must hold. Beyond the
// begin + length = end rule, a negative length and a sum that leaves the
// 64-bit range are refused: either would make that count meaningless. The
// document must be an object and its table an array, or missing or null.
inline Kovo::Array<NDS_mFinalPointCloudChunk, ARGC<-2>> compute_read_chunk (const Kovo::JsonParser &document,
                                                                           __int64 &total_length) {
  dynamic_assert (is_json_object (document));
  const Kovo::JsonParser chunk = document.child (byte_text ("chunk"));
  dynamic_assert (is_json_array_or_null (chunk));
  const Kovo::Array<Kovo::JsonParser, ARGC<-2>> rax = chunk.child_array ();
  Kovo::Array<NDS_mFinalPointCloudChunk, ARGC<-2>> mFinalPointCloudChunk (rax.size ());
  __int64 mFinalPointCloudChunkTotalLength = 0;
  for (LENGTH i = 0; i < rax.size (); i++) {
    const Kovo::JsonParser &r1x = rax[i];
    NDS_mFinalPointCloudChunk &r2x = mFinalPointCloudChunk[i];
    r2x.mNode = r1x.child (byte_text ("node")).value (Kovo::String<unsigned char> ());
    r2x.mWidth = r1x.child (byte_text ("width")).value (0.0);
    r2x.mCenter = read_triple (r1x.child (byte_text ("center")));
    const Kovo::JsonParser r3x = r1x.child (byte_text ("bound"));
    r2x.mBound[0][0] = r3x.child (byte_text ("min_x")).value (0.0);
    r2x.mBound[0][1] = r3x.child (byte_text ("max_x")).value (0.0);
    r2x.mBound[1][0] = r3x.child (byte_text ("min_y")).value (0.0);
    r2x.mBound[1][1] = r3x.child (byte_text ("max_y")).value (0.0);
    r2x.mBound[2][0] = r3x.child (byte_text ("min_z")).value (0.0);
    r2x.mBound[2][1] = r3x.child (byte_text ("max_z")).value (0.0);
    r2x.mLength = r1x.child (byte_text ("length")).value (__int64 (0));
    r2x.mBegin = r1x.child (byte_text ("begin")).value (__int64 (0));
    r2x.mEnd = r1x.child (byte_text ("end")).value (__int64 (0));
    // The rule's own sum must not overflow before it is compared.
    dynamic_assert (sum_fits (mFinalPointCloudChunk[i].mBegin, mFinalPointCloudChunk[i].mLength));
    dynamic_assert (mFinalPointCloudChunk[i].mBegin + mFinalPointCloudChunk[i].mLength == mFinalPointCloudChunk[i].mEnd);
    dynamic_assert (mFinalPointCloudChunk[i].mLength >= 0);
    dynamic_assert (sum_fits (mFinalPointCloudChunkTotalLength, mFinalPointCloudChunk[i].mLength));
    mFinalPointCloudChunkTotalLength += mFinalPointCloudChunk[i].mLength;
  }
  total_length = mFinalPointCloudChunkTotalLength;
  return mFinalPointCloudChunk;
}

// The records of the store at path ("caches/reconstruction/final.bin" of the
// working folder), record i at position i; the store's header is checked
// when it is linked and must count exactly total_length records. Before the
// array is made the count is compared, and it must be one that the file's
// size can hold and the machine's memory can take: a table and a header that
// agree on a count far beyond the file allocate nothing. The records are
// copied a chunk at a time; a file shorter than its chunks fails when a
// view is mapped.
inline Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> compute_read_point_cloud (const Kovo::String<char> &path,
                                                                            const __int64 &total_length) {
  const __int64 &mFinalPointCloudChunkTotalLength = total_length;
  DatabaseLite<NDS_mFinalPointCloud> rax (path);
  rax.link (true, false);
  const __int64 r2x = rax.length ();
  dynamic_assert (r2x == mFinalPointCloudChunkTotalLength);
  const bool point_cloud_fits_in_file = rax.holds (r2x);
  dynamic_assert (point_cloud_fits_in_file);
  const bool point_cloud_fits_in_memory = MemoryBudget ().add ({r2x, LENGTH (sizeof (NDS_mFinalPointCloud))}).fits ();
  dynamic_assert (point_cloud_fits_in_memory);
  Kovo::ConsoleProc::warn ("loading caches");
  Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> ret (r2x);
  if (r2x > 0)
    rax.read (0, Kovo::Buffer<NDS_mFinalPointCloud, ARGC<-5>> (Kovo::ARGVP0, &ret.self (), r2x));
  return ret;
}

// [axis][0] the least and [axis][1] the greatest coordinate of the points; a
// NaN coordinate moves neither bound. An empty cloud fails on the x axis.
inline BOUNDING_BOX compute_bounding_box (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud) {
  BOUNDING_BOX mFinalPointCloudBoundingBox;
  for (LENGTH a = 0; a < 3; a++) {
    mFinalPointCloudBoundingBox[a][0] = +std::numeric_limits<double>::infinity ();
    mFinalPointCloudBoundingBox[a][1] = -std::numeric_limits<double>::infinity ();
  }
  for (LENGTH i = 0; i < cloud.size (); i++) {
    const Kovo::Vector<double> r1x = to_vector (cloud[i].mPosition, 1.0f);
    for (LENGTH a = 0; a < 3; a++) {
      if (mFinalPointCloudBoundingBox[a][0] > r1x[a])
        mFinalPointCloudBoundingBox[a][0] = r1x[a];
      if (r1x[a] > mFinalPointCloudBoundingBox[a][1])
        mFinalPointCloudBoundingBox[a][1] = r1x[a];
    }
  }
  dynamic_assert (mFinalPointCloudBoundingBox[0][0] <= mFinalPointCloudBoundingBox[0][1]);
  dynamic_assert (mFinalPointCloudBoundingBox[1][0] <= mFinalPointCloudBoundingBox[1][1]);
  dynamic_assert (mFinalPointCloudBoundingBox[2][0] <= mFinalPointCloudBoundingBox[2][1]);
  return mFinalPointCloudBoundingBox;
}

// The tree's point i is point i of the cloud; it refuses an empty cloud and
// a point that is not finite.
inline KD_Tree compute_kd_tree (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud) {
  return KD_Tree (cloud.size (), KD_Tree::POINT_FUNCTION ([&cloud] (const LENGTH &i) {
                    return to_vector (cloud[i].mPosition, 1.0f);
                  }));
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
