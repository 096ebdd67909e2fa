#include "pavix_skybox/easy_free_space/easy_free_space_mesh.h"

#include <cfloat>

#include "kovo/core/dynamic_assert.h"
#include "kovo/math/math_proc.h"
#include "kovo/runtime/file_system_proc.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_common/obj_reader.h"
#include "pavix_skybox/byte_text.h"
#include "pavix_skybox/easy_free_space/easy_free_space_paths.h"
#include "pavix_skybox/process_paths.h"

namespace Pavix {
namespace EasyFreeSpaceProcess {
namespace Private {

NDS_mEasyPointCloudFile compute_mesh_file (const Kovo::String<char> &working, const Kovo::JsonParser &option) {
  const Kovo::String<char> name = option.child (byte_text ("obj_file")).value (Kovo::String<char> ());
  // An empty name is left to the check below, which names the folder.
  dynamic_assert (name.empty () || ConsistencyProc::is_relative_file (name));
  NDS_mEasyPointCloudFile ret;
  ret.mEasyPointCloudFile = path_of (working, EXTRAS_FOLDER) + name;
  ret.mEasyPointCloudFolder = path_of (working, EXTRAS_FOLDER);
  // named for the failure text
  using Kovo::FileSystemProc;
  const Kovo::String<char> &mEasyPointCloudFile = ret.mEasyPointCloudFile;
  dynamic_assert_file (Kovo::PlatformFile::native_path (mEasyPointCloudFile),
                       FileSystemProc::find_file (mEasyPointCloudFile));
  return ret;
}

NDS_mEasyPointCloudVertex compute_read_mesh (const NDS_mEasyPointCloudFile &file, const EASY_MATRICES &matrices) {
  ObjReader::Attrib_t attrib;
  Kovo::Array<ObjReader::Material_t, Kovo::ARGC<-2>> materials;
  Kovo::Array<ObjReader::Shape_t, Kovo::ARGC<-2>> shapes;
  ObjReader::LoadObj (file.mEasyPointCloudFile, file.mEasyPointCloudFolder, attrib, materials, shapes, true);
  NDS_mEasyPointCloudVertex ret;
  ret.mEasyPointCloudVertex = RayintBvhtree::VERTEX (attrib.mVertices.size ());
  for (Kovo::LENGTH i = 0; i < attrib.mVertices.size (); i++)
    ret.mEasyPointCloudVertex[i] = matrices[1] * attrib.mVertices[i];
  Kovo::LENGTH faces = 0;
  for (const ObjReader::Shape_t &shape : shapes)
    faces += shape.mMesh.mFaceVertexCounts.size ();
  ret.mEasyPointCloudFace = RayintBvhtree::FACE (faces);
  Kovo::LENGTH face = 0;
  for (const ObjReader::Shape_t &shape : shapes) {
    const auto &indices = shape.mMesh.mIndices;
    for (Kovo::LENGTH i = 0; i < shape.mMesh.mFaceVertexCounts.size (); i++) {
      // A face the triangulation left with other than three corners (a
      // line or a point of the file) is refused.
      const __int64 corners = shape.mMesh.mFaceVertexCounts[i];
      dynamic_assert (corners == 3);
      dynamic_assert (3 * i + 2 < indices.size ());
      for (Kovo::LENGTH k = 0; k < 3; k++)
        ret.mEasyPointCloudFace[face][k] = indices[3 * i + k].mVertexIndex;
      face++;
    }
  }
  return ret;
}

EASY_LINK make_link (const RayintBvhtree &tree) {
  return EASY_LINK ([&tree] (const Kovo::Vector<double> &from, const Kovo::Vector<double> &to) {
    const double step[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const double length = Kovo::MathProc::sqrt (step[0] * step[0] + step[1] * step[1] + step[2] * step[2]);
    // The segment from 0 to its length along the unit direction (none for a
    // segment shorter than DBL_EPSILON), rounded to float as the tree rounds
    // a ray, and cast into the hierarchy straight.
    RayintBvhtree::FLOAT_RAY ray;
    ray.mOrigin = {float (from[0]), float (from[1]), float (from[2])};
    ray.mDirection = {0.0f, 0.0f, 0.0f};
    if (length >= DBL_EPSILON)
      ray.mDirection = {float (step[0] / length), float (step[1] / length), float (step[2] / length)};
    ray.mTMin = 0.0f;
    ray.mTMax = float (length);
    return !tree.occluded (ray);
  });
}

}  // namespace Private
}  // namespace EasyFreeSpaceProcess
}  // namespace Pavix
