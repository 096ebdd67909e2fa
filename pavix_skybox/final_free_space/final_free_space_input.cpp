/*
 * Turns the parsed JSON documents and the binary point store into typed records and refuses input
 * that later steps could not use. The calls depend on one another: compute_read_chunk yields the
 * total length that compute_read_point_cloud demands of the store, and the cloud it returns feeds
 * both compute_bounding_box and compute_kd_tree. Panoramas are read independently of the points.
 * The functions share no state; each result passes to its caller by value, apart from the total,
 * which goes out through a reference.
 */
#include "pavix_skybox/final_free_space/final_free_space_input.h"

#include "pavix_common/kd_tree_flann.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

TO_VECTOR make_to_vector () {
  return TO_VECTOR (&to_vector);
}

// The builtin adds as if without limit and returns true when the result does not fit, so the test
// itself never performs a signed overflow, which would be undefined. For example,
// 9223372036854775807 and 1 give false, 100 and 50 give true.
bool sum_fits (const __int64 &a, const __int64 &b) {
  __int64 sum = 0;
  return !__builtin_add_overflow (a, b, &sum);
}

bool is_json_object (const Kovo::JsonParser &node) {
  return node.object_type ();
}

bool is_json_array_or_null (const Kovo::JsonParser &node) {
  return !node.exist () || node.array_type ();
}

Kovo::Array<double, ARGC<3>> read_triple (const Kovo::JsonParser &item) {
  Kovo::Array<double, ARGC<3>> ret;
  ret[0] = item.child (byte_text ("x")).value (0.0);
  ret[1] = item.child (byte_text ("y")).value (0.0);
  ret[2] = item.child (byte_text ("z")).value (0.0);
  return ret;
}

ConsistencyProc::POSE read_pose (const Kovo::JsonParser &pose) {
  const Kovo::JsonParser rotation = pose.child (byte_text ("rotation"));
  const Kovo::Array<double, ARGC<3>> translation = read_triple (pose.child (byte_text ("translation")));
  ConsistencyProc::POSE ret;
  ret[0] = rotation.child (byte_text ("x")).value (0.0);
  ret[1] = rotation.child (byte_text ("y")).value (0.0);
  ret[2] = rotation.child (byte_text ("z")).value (0.0);
  ret[3] = rotation.child (byte_text ("w")).value (0.0);
  ret[4] = translation[0];
  ret[5] = translation[1];
  ret[6] = translation[2];
  return ret;
}

// Works in two passes over the same items: the first fills the records and the map from id to
// slot, the second turns ids into bits. The position i in the table serves as index of the record,
// value in the map and bit number in mVisibles, so the three must stay aligned.
Kovo::Array<NDS_mPanorama, ARGC<-2>> compute_read_panorama (const Kovo::JsonParser &document) {
  dynamic_assert (is_json_object (document));
  const Kovo::JsonParser sweep_locations = document.child (byte_text ("sweepLocations"));
  dynamic_assert (is_json_array_or_null (sweep_locations));
  const Kovo::Array<Kovo::JsonParser, ARGC<-2>> locations = sweep_locations.child_array ();
  const LENGTH count = locations.size ();
  // The panoramas read, named for the failure texts.
  Kovo::Array<NDS_mPanorama, ARGC<-2>> mPanorama (count);
  Kovo::Set<__int64> slot_of_id (count);
  for (LENGTH i = 0; i < count; i++) {
    const Kovo::JsonParser &location = locations[i];
    // Three items with the ids 7, none and 3 are entered as 7, 1 and 3 with the slots 0, 1 and 2;
    // a later "visibles" entry of 3 then means the panorama at slot 2.
    slot_of_id.add (location.child (byte_text ("id")).value (__int64 (i)), i);
    mPanorama[i].mName = location.child (byte_text ("uuid")).value (Kovo::String<char> ());
    // An absent "uuid" reads as empty text, so this check is also what makes the member mandatory.
    dynamic_assert (!mPanorama[i].mName.empty ());
    dynamic_assert (ConsistencyProc::is_path_name (mPanorama[i].mName));
    mPanorama[i].mPose = ConsistencyProc::compute_pose_matrix (read_pose (location.child (byte_text ("pose"))));
    mPanorama[i].mPoseInverse = mPanorama[i].mPose.inverse ();
    // The pose applied to the origin of the camera's own frame. With w = 1 the product is the last
    // column of the matrix, the translation; w = 0 would drop it.
    mPanorama[i].mCamera = mPanorama[i].mPose * Kovo::Vector<double> (0, 0, 0, 1);
    const Kovo::Array<double, ARGC<3>> puck = read_triple (location.child (byte_text ("puck")));
    mPanorama[i].mPuck = Kovo::Vector<double> (puck[0], puck[1], puck[2], 1);
    // The group, subgroup, device and subdevice numbers default to 0 and so pass the checks below
    // when absent; a negative number written in the file stops the reading.
    mPanorama[i].mGroup = location.child (byte_text ("group")).value (__int64 (0));
    mPanorama[i].mSubGroup = location.child (byte_text ("subgroup")).value (__int64 (0));
    // named for the failure text
    const __int64 r8x = mPanorama[i].mGroup;
    dynamic_assert (r8x >= 0);
    // named for the failure text
    const __int64 r9x = mPanorama[i].mSubGroup;
    dynamic_assert (r9x >= 0);
    mPanorama[i].mDevice = location.child (byte_text ("device")).value (__int64 (0));
    mPanorama[i].mSubDevice = location.child (byte_text ("subdevice")).value (__int64 (0));
    // named for the failure text
    const __int64 r10x = mPanorama[i].mDevice;
    dynamic_assert (r10x >= 0);
    // named for the failure text
    const __int64 r11x = mPanorama[i].mSubDevice;
    dynamic_assert (r11x >= 0);
  }
  // Every id is known only now, so "visibles" may name later items too.
  for (LENGTH i = 0; i < count; i++) {
    // One bit for each panorama of the table, so the set can be sized only once count is known.
    mPanorama[i].mVisibles = Kovo::BitSet<> (count);
    const Kovo::Array<Kovo::JsonParser, ARGC<-2>> visibles = locations[i].child (byte_text ("visibles")).child_array ();
    ConsistencyProc::compute_read_array_from_json (visibles, slot_of_id, mPanorama[i].mVisibles);
  }
  return mPanorama;
}

Kovo::Array<NDS_mFinalPointCloudChunk, ARGC<-2>> compute_read_chunk (const Kovo::JsonParser &document,
                                                                    __int64 &total_length) {
  dynamic_assert (is_json_object (document));
  const Kovo::JsonParser chunk = document.child (byte_text ("chunk"));
  dynamic_assert (is_json_array_or_null (chunk));
  const Kovo::Array<Kovo::JsonParser, ARGC<-2>> items = chunk.child_array ();
  // The chunks read and their total length, named for the failure texts.
  Kovo::Array<NDS_mFinalPointCloudChunk, ARGC<-2>> mFinalPointCloudChunk (items.size ());
  __int64 mFinalPointCloudChunkTotalLength = 0;
  for (LENGTH i = 0; i < items.size (); i++) {
    const Kovo::JsonParser &item = items[i];
    NDS_mFinalPointCloudChunk &record = mFinalPointCloudChunk[i];
    record.mNode = item.child (byte_text ("node")).value (Kovo::String<unsigned char> ());
    record.mWidth = item.child (byte_text ("width")).value (0.0);
    record.mCenter = read_triple (item.child (byte_text ("center")));
    const Kovo::JsonParser bound = item.child (byte_text ("bound"));
    // The same layout as BOUNDING_BOX: first index the axis, second index 0 for the least and 1
    // for the greatest value.
    record.mBound[0][0] = bound.child (byte_text ("min_x")).value (0.0);
    record.mBound[0][1] = bound.child (byte_text ("max_x")).value (0.0);
    record.mBound[1][0] = bound.child (byte_text ("min_y")).value (0.0);
    record.mBound[1][1] = bound.child (byte_text ("max_y")).value (0.0);
    record.mBound[2][0] = bound.child (byte_text ("min_z")).value (0.0);
    record.mBound[2][1] = bound.child (byte_text ("max_z")).value (0.0);
    record.mLength = item.child (byte_text ("length")).value (__int64 (0));
    record.mBegin = item.child (byte_text ("begin")).value (__int64 (0));
    record.mEnd = item.child (byte_text ("end")).value (__int64 (0));
    // The rule's own sum must not overflow before it is compared.
    dynamic_assert (sum_fits (mFinalPointCloudChunk[i].mBegin, mFinalPointCloudChunk[i].mLength));
    dynamic_assert (mFinalPointCloudChunk[i].mBegin + mFinalPointCloudChunk[i].mLength == mFinalPointCloudChunk[i].mEnd);
    // The sum rule alone does not catch this: begin 100, length -10 and end 90 satisfy it.
    dynamic_assert (mFinalPointCloudChunk[i].mLength >= 0);
    // Lengths are known to be non-negative here, so the running total never falls and can leave
    // the range only at its upper end.
    dynamic_assert (sum_fits (mFinalPointCloudChunkTotalLength, mFinalPointCloudChunk[i].mLength));
    mFinalPointCloudChunkTotalLength += mFinalPointCloudChunk[i].mLength;
  }
  // Handed out only after every chunk has passed its checks. A missing table gives 0, which then
  // matches only an empty store.
  total_length = mFinalPointCloudChunkTotalLength;
  return mFinalPointCloudChunk;
}

Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> compute_read_point_cloud (const Kovo::String<char> &path,
                                                                     const __int64 &total_length) {
  DatabaseLite<NDS_mFinalPointCloud> file (path);
  file.link (true, false);
  // The file's record count and the chunks' total, named for the failure text.
  const __int64 r2x = file.length ();
  const __int64 &mFinalPointCloudChunkTotalLength = total_length;
  // The total is a sum of non-negative lengths, so equality also rules out a negative count before
  // r2x sizes the array.
  dynamic_assert (r2x == mFinalPointCloudChunkTotalLength);
  const bool point_cloud_fits_in_file = file.holds (r2x);
  dynamic_assert (point_cloud_fits_in_file);
  // Count and record size go in as a pair; no product is formed here that could overflow.
  const bool point_cloud_fits_in_memory = MemoryBudget ().add ({r2x, LENGTH (sizeof (NDS_mFinalPointCloud))}).fits ();
  dynamic_assert (point_cloud_fits_in_memory);
  Kovo::ConsoleProc::warn ("loading caches");
  Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> ret (r2x);
  // An empty store gives an empty array without a read. The bounding box and the k-d tree are the
  // steps that refuse it.
  if (r2x > 0)
    file.read (0, Kovo::Buffer<NDS_mFinalPointCloud, ARGC<-5>> (Kovo::ARGVP0, &ret.self (), r2x));
  return ret;
}

BOUNDING_BOX compute_bounding_box (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud) {
  // The box grown over the cloud, named for the failure texts.
  BOUNDING_BOX mFinalPointCloudBoundingBox;
  // The box starts inside out, so the first point replaces both bounds: x values 2 and then -1
  // take it from [+inf, -inf] to [2, 2] to [-1, 2].
  for (LENGTH a = 0; a < 3; a++) {
    mFinalPointCloudBoundingBox[a][0] = +std::numeric_limits<double>::infinity ();
    mFinalPointCloudBoundingBox[a][1] = -std::numeric_limits<double>::infinity ();
  }
  for (LENGTH i = 0; i < cloud.size (); i++) {
    const Kovo::Vector<double> position = to_vector (cloud[i].mPosition, 1.0f);
    for (LENGTH a = 0; a < 3; a++) {
      if (mFinalPointCloudBoundingBox[a][0] > position[a])
        mFinalPointCloudBoundingBox[a][0] = position[a];
      // A second test rather than an else, because the first point has to move both bounds.
      if (position[a] > mFinalPointCloudBoundingBox[a][1])
        mFinalPointCloudBoundingBox[a][1] = position[a];
    }
  }
  // An axis that no coordinate has moved still holds +inf and -inf and fails its check, so a cloud
  // whose y values are all NaN stops at the second one.
  dynamic_assert (mFinalPointCloudBoundingBox[0][0] <= mFinalPointCloudBoundingBox[0][1]);
  dynamic_assert (mFinalPointCloudBoundingBox[1][0] <= mFinalPointCloudBoundingBox[1][1]);
  dynamic_assert (mFinalPointCloudBoundingBox[2][0] <= mFinalPointCloudBoundingBox[2][1]);
  return mFinalPointCloudBoundingBox;
}

KD_Tree compute_kd_tree (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud) {
  // The lambda refers to the caller's array and copies no points, so it may be called only while
  // that array lives.
  return KD_Tree (cloud.size (), KD_Tree::POINT_FUNCTION ([&cloud] (const LENGTH &i) {
                    return to_vector (cloud[i].mPosition, 1.0f);
                  }));
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
