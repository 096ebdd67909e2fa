#pragma once
// The EasyFreeSpace process: the walkable free-space grid of a scan project
// from the floor polygons drawn into "extras/option.json" and the scene's
// mesh, written as "final_freespace.csv" and ".obj", the files FinalFreeSpace
// writes. The polygons are cut into triangles and rasterised into cells;
// each cell becomes a node linked to its eight neighbours where the mesh
// leaves the way free at ground and at camera height, and the largest linked
// group is kept. It needs no split data: it always runs.
//
// Each result is a node of the process's graph, one call of the frame's node
// helpers (process_nodes.h) with its inputs in order and the computation of
// the headers beside this one.

#include <optional>

#include "kovo/array/string.h"
#include "kovo/core/tags.h"
#include "kovo/functional/syntax_tree.h"
#include "kovo/runtime/runtime_proc.h"
#include "kovo/serialization/json_parser.h"
#include "kovo/serialization/xml_parser.h"
#include "pavix_common/rayint_bvhtree.h"
#include "pavix_skybox/easy_free_space/easy_free_space_mesh.h"
#include "pavix_skybox/easy_free_space/easy_free_space_paths.h"
#include "pavix_skybox/easy_free_space/easy_free_space_records.h"
#include "pavix_skybox/easy_free_space/floor_polygons.h"
#include "pavix_skybox/easy_free_space/free_space_grid.h"
#include "pavix_skybox/easy_free_space/free_space_writer.h"
#include "pavix_skybox/process_nodes.h"
#include "pavix_skybox/process_paths.h"
#include "pavix_skybox/process_settings.h"
#include "pavix_skybox/process_shape.h"

namespace Pavix {
namespace EasyFreeSpaceProcess {
namespace Private {

inline constexpr char PROCESS_NAME[] = "EasyFreeSpaceProcess";
inline constexpr __int64 DEFAULT_FILE_WRITER_BUFFER = 268435456;

NDS_mSetting compute_read_setting (const Kovo::XmlParser &element);

class Implement final : public ProcessShape {
  using SyntaxTree = Kovo::SyntaxTree;

 public:
  using VAR_mWorkingPath = WorkingPathNode;

  // Always true; prints nothing.
  struct CON_mEnableProcess {
    bool mValue = false;

    explicit CON_mEnableProcess (SyntaxTree &tree) {
      tree.then (Kovo::Function<void ()> ([this] () { mValue = true; }));
    }
  };

  struct ACT_mWorkingPath {
    explicit ACT_mWorkingPath (SyntaxTree &tree) {
      action_node (tree, "ACT_mWorkingPath", &compute_build_free_space_folders, &VAR_mWorkingPath::mValue);
    }
  };

  using CON_mSettingXml = SettingXmlNode<PROCESS_NAME>;
  using CON_mSetting = SettingNode<CON_mSettingXml, &compute_read_setting>;

  static constexpr char OPTION_JSON_NODE[] = "CON_mEasyPointCloudOptionJson";

  struct CON_mEasyPointCloudOptionJson : JsonInput<OPTION_JSON_NODE, OPTION_JSON> {
    using JsonInput::JsonInput;
  };

  static constexpr auto OPTION_DOCUMENT = member_of<CON_mEasyPointCloudOptionJson> (&CON_mEasyPointCloudOptionJson::mDocument);

  struct CON_mEasyPointCloudOption {
    NDS_mEasyPointCloudOption mEasyPointCloudOption {};

    explicit CON_mEasyPointCloudOption (SyntaxTree &tree) {
      compute_node (tree, "CON_mEasyPointCloudOption", mEasyPointCloudOption, &compute_read_option, OPTION_DOCUMENT);
    }
  };

  struct CON_mEasyPointCloudMatrix {
    EASY_MATRICES mEasyPointCloudMatrix;

    explicit CON_mEasyPointCloudMatrix (SyntaxTree &tree) {
      compute_node (tree, "CON_mEasyPointCloudMatrix", mEasyPointCloudMatrix, &compute_axis_matrices);
    }
  };

  struct CON_mEasyPointCloudOptionPolygon {
    EASY_POLYGONS mEasyPointCloudOptionPolygon;

    explicit CON_mEasyPointCloudOptionPolygon (SyntaxTree &tree) {
      compute_node (tree, "CON_mEasyPointCloudOptionPolygon", mEasyPointCloudOptionPolygon, &compute_read_polygons,
                    OPTION_DOCUMENT, &CON_mEasyPointCloudMatrix::mEasyPointCloudMatrix);
    }
  };

  struct CON_mEasyPointCloudOptionTriangle {
    EASY_TRIANGLES mEasyPointCloudOptionTriangle;

    explicit CON_mEasyPointCloudOptionTriangle (SyntaxTree &tree) {
      compute_node (tree, "CON_mEasyPointCloudOptionTriangle", mEasyPointCloudOptionTriangle, &compute_triangulate,
                    &CON_mEasyPointCloudOptionPolygon::mEasyPointCloudOptionPolygon);
    }
  };

  struct CON_mEasyPointCloudOptionRasterization {
    EASY_CELLS mEasyPointCloudOptionRasterization;

    explicit CON_mEasyPointCloudOptionRasterization (SyntaxTree &tree) {
      compute_node (tree, "CON_mEasyPointCloudOptionRasterization", mEasyPointCloudOptionRasterization,
                    &compute_rasterize, &CON_mEasyPointCloudOptionTriangle::mEasyPointCloudOptionTriangle,
                    &CON_mEasyPointCloudOption::mEasyPointCloudOption);
    }
  };

  struct CON_mEasyPointCloudFile {
    NDS_mEasyPointCloudFile mEasyPointCloudFile;

    explicit CON_mEasyPointCloudFile (SyntaxTree &tree) {
      compute_node (tree, "CON_mEasyPointCloudFile", mEasyPointCloudFile, &compute_mesh_file,
                    &VAR_mWorkingPath::mValue, OPTION_DOCUMENT);
    }
  };

  struct CON_mEasyPointCloudVertex {
    NDS_mEasyPointCloudVertex mEasyPointCloudVertex;

    explicit CON_mEasyPointCloudVertex (SyntaxTree &tree) {
      compute_node (tree, "CON_mEasyPointCloudVertex", mEasyPointCloudVertex, &compute_read_mesh,
                    &CON_mEasyPointCloudFile::mEasyPointCloudFile, &CON_mEasyPointCloudMatrix::mEasyPointCloudMatrix);
    }
  };

  // The tree is built in place: it is neither copied nor moved.
  struct CON_mEasyFreeSpaceBVHTree {
    std::optional<RayintBvhtree> mEasyFreeSpaceBVHTree;

    explicit CON_mEasyFreeSpaceBVHTree (SyntaxTree &tree) {
      action_node (
          tree, "CON_mEasyFreeSpaceBVHTree",
          [this] (const NDS_mEasyPointCloudVertex &mesh) {
            mEasyFreeSpaceBVHTree.emplace (mesh.mEasyPointCloudVertex, mesh.mEasyPointCloudFace);
          },
          &CON_mEasyPointCloudVertex::mEasyPointCloudVertex);
    }
  };

  // Refers to the tree, which lives as long as this node.
  struct SUB_mEasyFreeSpaceLink {
    EASY_LINK mEasyFreeSpaceLink;

    explicit SUB_mEasyFreeSpaceLink (SyntaxTree &tree) {
      tree.mark_as_function ();
      compute_node (
          tree, "SUB_mEasyFreeSpaceLink", mEasyFreeSpaceLink,
          [] (const std::optional<RayintBvhtree> &bvh) { return make_link (*bvh); },
          &CON_mEasyFreeSpaceBVHTree::mEasyFreeSpaceBVHTree);
    }
  };

  struct CON_mEasyFreeSpace {
    EASY_FREE_SPACE mEasyFreeSpace;

    explicit CON_mEasyFreeSpace (SyntaxTree &tree) {
      // The link tests run on every hardware thread, as the tree's build does.
      compute_node (
          tree, "CON_mEasyFreeSpace", mEasyFreeSpace,
          [] (const NDS_mEasyPointCloudOption &option, const EASY_CELLS &cells, const EASY_LINK &link) {
            return compute_free_space (option, cells, link, __int64 (Kovo::RuntimeProc::thread_concurrency ()));
          },
          &CON_mEasyPointCloudOption::mEasyPointCloudOption,
                    &CON_mEasyPointCloudOptionRasterization::mEasyPointCloudOptionRasterization,
                    &SUB_mEasyFreeSpaceLink::mEasyFreeSpaceLink);
    }
  };

  struct CON_mEasyFreeSpaceOrder {
    EASY_FREE_SPACE_ORDER mEasyFreeSpaceOrder;

    explicit CON_mEasyFreeSpaceOrder (SyntaxTree &tree) {
      compute_node (tree, "CON_mEasyFreeSpaceOrder", mEasyFreeSpaceOrder, &compute_free_space_order,
                    &CON_mEasyFreeSpace::mEasyFreeSpace, &CON_mEasyPointCloudOption::mEasyPointCloudOption);
    }
  };

  struct ACT_mEasyFreeSpaceCSV {
    explicit ACT_mEasyFreeSpaceCSV (SyntaxTree &tree) {
      action_node (tree, "ACT_mEasyFreeSpaceCSV", &write_free_space_csv, &VAR_mWorkingPath::mValue,
                   &CON_mEasyFreeSpace::mEasyFreeSpace, &CON_mEasyFreeSpaceOrder::mEasyFreeSpaceOrder,
                   &CON_mEasyPointCloudMatrix::mEasyPointCloudMatrix);
    }
  };

  struct ACT_mEasyFreeSpaceObj {
    explicit ACT_mEasyFreeSpaceObj (SyntaxTree &tree) {
      action_node (tree, "ACT_mEasyFreeSpaceObj", &write_free_space_obj, &VAR_mWorkingPath::mValue,
                   &CON_mSetting::mSetting, &CON_mEasyFreeSpace::mEasyFreeSpace,
                   &CON_mEasyFreeSpaceOrder::mEasyFreeSpaceOrder, &CON_mEasyPointCloudMatrix::mEasyPointCloudMatrix);
    }
  };

  void initialize (const Kovo::String<char> &working_folder) override {
    initialize_common (working_folder, Kovo::TYPE_TAG<CON_mEnableProcess>, Kovo::TYPE_TAG<VAR_mWorkingPath>);
  }

  void execute () override {
    execute_common (*this, PROCESS_NAME, Kovo::TYPE_TAG<ACT_mWorkingPath>, Kovo::TYPE_TAG<ACT_mEasyFreeSpaceCSV>,
                    Kovo::TYPE_TAG<ACT_mEasyFreeSpaceObj>);
  }
};

}  // namespace Private
}  // namespace EasyFreeSpaceProcess
}  // namespace Pavix
