#include "pavix_skybox/final_free_space/final_free_space_input.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

TO_VECTOR make_to_vector () {
  return TO_VECTOR (&to_vector);
}

bool sum_fits (const __int64 &a, const __int64 &b) {
  __int64 r1x = 0;
  return !__builtin_add_overflow (a, b, &r1x);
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

Kovo::Array<NDS_mPanorama, ARGC<-2>> compute_read_panorama (const Kovo::JsonParser &document) {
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

Kovo::Array<NDS_mFinalPointCloudChunk, ARGC<-2>> compute_read_chunk (const Kovo::JsonParser &document,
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

Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> compute_read_point_cloud (const Kovo::String<char> &path,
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

BOUNDING_BOX compute_bounding_box (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud) {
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

KD_Tree compute_kd_tree (const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud) {
  return KD_Tree (cloud.size (), KD_Tree::POINT_FUNCTION ([&cloud] (const LENGTH &i) {
                    return to_vector (cloud[i].mPosition, 1.0f);
                  }));
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
