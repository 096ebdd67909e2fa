#pragma once
// The scene's mesh, named by "obj_file" of "extras/option.json" and read from
// "extras/", in the grid's frame, the hierarchy over its triangles, and the
// link test that asks it whether the straight way between two points is free.

#include <cstdint>

#include "kovo/array/string.h"
#include "kovo/basic/function.h"
#include "kovo/math/vector.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_common/rayint_bvhtree.h"
#include "pavix_skybox/easy_free_space/easy_free_space_records.h"
#include "pavix_skybox/easy_free_space/free_space_grid.h"

namespace Pavix {
namespace EasyFreeSpaceProcess {
namespace Private {

// The mesh file and the folder its material libraries are read from.
struct NDS_mEasyPointCloudFile {
  Kovo::String<char> mEasyPointCloudFile;
  Kovo::String<char> mEasyPointCloudFolder;
};

// The vertices in the grid's frame, and three vertex numbers per triangle.
struct NDS_mEasyPointCloudVertex {
  RayintBvhtree::VERTEX mEasyPointCloudVertex;
  RayintBvhtree::FACE mEasyPointCloudFace;
};

// "extras/" and the name of "obj_file", which may name a file in a subfolder
// of "extras/" but not lead out of it; the file must exist.
NDS_mEasyPointCloudFile compute_mesh_file (const Kovo::String<char> &working, const Kovo::JsonParser &option);

// The mesh, triangulated, every vertex through element 1 of the matrices;
// the triangles shape by shape in file order.
NDS_mEasyPointCloudVertex compute_read_mesh (const NDS_mEasyPointCloudFile &file, const EASY_MATRICES &matrices);

// The link test over the tree, which must outlive it: true when the ray from
// the first point towards the second meets no triangle up to their distance.
EASY_LINK make_link (const RayintBvhtree &tree);

}  // namespace Private
}  // namespace EasyFreeSpaceProcess
}  // namespace Pavix
