/*
 * Wires the computations of the neighbouring headers into one dependency graph, in which a node
 * names its inputs as pointers to members of other nodes. Settings, poses and the chunk table lead
 * to the point cloud, and from there the graph divides: the k-d tree leads to the grid, its cell
 * order and two writers, the bounding box to the cover's resolution, matrix, zoom rank, image and
 * tiles. Cover values that can come from "extras/" exist as a pair: the node ending in _mShare
 * computes, the one without the ending chooses. Later nodes take the chosen one, so they work the
 * same for both sources. initialize supplies the working folder and must come before execute,
 * which starts the actions.
 */
#pragma once
// The FinalFreeSpace process: from the fused point cloud and the panorama
// poses of a scan project, the walkable free-space grid ("final_freespace.csv"
// and ".obj") and the top-down cover image with its tile pyramid and
// "info.json". Each result is a node of the process's graph; a node type is a
// struct nested here whose constructor is one call of the frame's node
// helpers (process_nodes.h): its inputs in order, and the computation of the
// headers beside this one that the body calls after printing the node's name.
// Nodes resolve the full paths of the process's files (final_free_space_paths.h).
//
// Five nodes are switches on CON_mUseExtraFinalFreeSpace, between the
// computed alternative and the cover data of "extras/". The two action
// switches evaluate their branch at once; the three cover switches register
// the body that takes their value from the chosen branch.

#include "kovo/array/array.h"
#include "kovo/array/string.h"
#include "kovo/core/tags.h"
#include "kovo/functional/syntax_tree.h"
#include "kovo/serialization/json_parser.h"
#include "kovo/serialization/xml_parser.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_common/kd_tree.h"
#include "pavix_skybox/final_free_space/cover_geometry.h"
#include "pavix_skybox/final_free_space/cover_image.h"
#include "pavix_skybox/final_free_space/cover_info_json.h"
#include "pavix_skybox/final_free_space/cover_tiles.h"
#include "pavix_skybox/final_free_space/final_free_space_grid.h"
#include "pavix_skybox/final_free_space/final_free_space_input.h"
#include "pavix_skybox/final_free_space/final_free_space_paths.h"
#include "pavix_skybox/final_free_space/final_free_space_records.h"
#include "pavix_skybox/final_free_space/final_free_space_setting.h"
#include "pavix_skybox/final_free_space/final_free_space_writer.h"
#include "pavix_skybox/process_nodes.h"
#include "pavix_skybox/process_paths.h"
#include "pavix_skybox/process_shape.h"
#include "pavix_skybox/spherical_sampler.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

// An array with static storage rather than a literal, because its address serves as a template
// argument of the split data node below, and a string literal cannot be one. execute passes the
// same name on.
inline constexpr char PROCESS_NAME[] = "FinalFreeSpaceProcess";

// Has no data members of its own: each result lives in the node struct that computes it. The
// aliases bind node templates shared between processes to this one, so that the structs below can
// name them like their own nodes.
class Implement final : public ProcessShape {
  using SyntaxTree = Kovo::SyntaxTree;

 public:
  using VAR_mWorkingPath = WorkingPathNode;
  using CON_mSplitDataJson = SplitDataJsonNode<PROCESS_NAME>;
  using CON_mEnableProcess = EnableProcessNode<CON_mSplitDataJson>;
  using SUB_mSphericalSamplerColor = SphericalSamplerColorNode;

  // Stands first in the list of execute, so the output folders are made before any writer opens a
  // file in them.
  struct ACT_mWorkingPath {
    explicit ACT_mWorkingPath (SyntaxTree &tree) {
      action_node (tree, "ACT_mWorkingPath", &compute_build_free_space_folders, &VAR_mWorkingPath::mValue);
    }
  };

  // True exactly for the text "true" or "TRUE"; anything else, absence included, is false.
  struct CON_mUseExtraFinalFreeSpace {
    // False selects the computed cover and the grid writers, true the cover data of "extras/".
    bool mUseExtraFinalFreeSpace = false;

    explicit CON_mUseExtraFinalFreeSpace (SyntaxTree &tree) {
      compute_node (
          tree, "CON_mUseExtraFinalFreeSpace", mUseExtraFinalFreeSpace,
          [] (const Kovo::JsonParser &split_data) {
            return split_data.child (byte_text ("mUseExtraFinalFreeSpace")).value (false);
          },
          &CON_mSplitDataJson::mValue);
    }
  };

  struct CON_mSettingXml {
    Kovo::XmlParser mSettingXml;

    explicit CON_mSettingXml (SyntaxTree &tree) {
      compute_node (tree, "CON_mSettingXml", mSettingXml, &compute_setting_xml, &VAR_mWorkingPath::mValue);
    }
  };

  using CON_mSetting = SettingNode<CON_mSettingXml, &compute_read_setting>;

  // Node names as arrays with static storage, since JsonInput takes them as template arguments.
  // They have to stand before the structs that use them: a base clause sees only what is declared
  // above it.
  static constexpr char PANORAMA_JSON_NODE[] = "CON_mPanoramaJson";
  static constexpr char CHUNK_JSON_NODE[] = "CON_mFinalPointCloudChunkJson";
  static constexpr char COVER_INFO_JSON_NODE[] = "CON_mFinalFreeSpaceCoverInfoJson";

  // Each JSON input is a struct of its own, not an alias, and inherits mDocument and the
  // constructor from its base.
  struct CON_mPanoramaJson : JsonInput<PANORAMA_JSON_NODE, PANORAMA_JSON> {
    using JsonInput::JsonInput;
  };

  struct CON_mPanorama {
    Kovo::Array<NDS_mPanorama, Kovo::ARGC<-2>> mPanorama;

    // The pointer &CON_mPanoramaJson::mDocument has the base class in its type, because mDocument
    // is declared there. member_of names the derived struct again, so that the input refers to
    // this node and not to its JsonInput base.
    explicit CON_mPanorama (SyntaxTree &tree) {
      compute_node (tree, "CON_mPanorama", mPanorama, &compute_read_panorama,
                    member_of<CON_mPanoramaJson> (&CON_mPanoramaJson::mDocument));
    }
  };

  struct CON_mFinalPointCloudChunkJson : JsonInput<CHUNK_JSON_NODE, CHUNK_JSON> {
    using JsonInput::JsonInput;
  };

  // One body fills two results: the array through its return value and the total through a
  // reference parameter. Other nodes can take either as an input.
  struct CON_mFinalPointCloudChunk {
    Kovo::Array<NDS_mFinalPointCloudChunk, Kovo::ARGC<-2>> mFinalPointCloudChunk;
    // Stays 0 until the body has run, so it may be read only through a node that declares it as an
    // input, as CON_mFinalPointCloud does.
    __int64 mFinalPointCloudChunkTotalLength = 0;

    explicit CON_mFinalPointCloudChunk (SyntaxTree &tree) {
      // The lambda captures this in order to write the total into the node, so the node must stay
      // at its address until the body has run.
      compute_node (
          tree, "CON_mFinalPointCloudChunk", mFinalPointCloudChunk,
          [this] (const Kovo::JsonParser &document) { return compute_read_chunk (document, mFinalPointCloudChunkTotalLength); },
          member_of<CON_mFinalPointCloudChunkJson> (&CON_mFinalPointCloudChunkJson::mDocument));
    }
  };

  struct CON_mFinalPointCloud {
    Kovo::Array<NDS_mFinalPointCloud, Kovo::ARGC<-2>> mFinalPointCloud;

    // Taking the total as an input puts the chunk table and its checks before the read of the
    // store, which compares its own record count with that number.
    explicit CON_mFinalPointCloud (SyntaxTree &tree) {
      compute_node (
          tree, "CON_mFinalPointCloud", mFinalPointCloud,
          [] (const Kovo::String<char> &working, const __int64 &total_length) {
            return compute_read_point_cloud (path_of (working, POINT_CLOUD_BIN), total_length);
          },
          &VAR_mWorkingPath::mValue, &CON_mFinalPointCloudChunk::mFinalPointCloudChunkTotalLength);
    }
  };

  // The nodes that convert points list this one as an input, although their computations call
  // to_vector directly and never receive mToVector.
  struct SUB_mToVector {
    TO_VECTOR mToVector;

    explicit SUB_mToVector (SyntaxTree &tree) {
      tree.mark_as_function ();
      compute_node (tree, "SUB_mToVector", mToVector, &make_to_vector);
    }
  };

  struct CON_mFinalPointCloudBoundingBox {
    BOUNDING_BOX mFinalPointCloudBoundingBox;

    // The type tag declares a dependency without passing a value: compute_bounding_box has the
    // cloud as its single parameter. Adding a tag therefore leaves the signature of the
    // computation alone, while adding a member pointer requires a matching parameter in the same
    // place.
    explicit CON_mFinalPointCloudBoundingBox (SyntaxTree &tree) {
      compute_node (tree, "CON_mFinalPointCloudBoundingBox", mFinalPointCloudBoundingBox, &compute_bounding_box,
                    &CON_mFinalPointCloud::mFinalPointCloud, Kovo::TYPE_TAG<SUB_mToVector>);
    }
  };

  struct CON_mFinalPointCloudKDTree {
    KD_Tree mFinalPointCloudKDTree;

    // Takes the same cloud node as the grid does. Point i of the tree must be record i of that
    // cloud, since the grid gets both and looks up in one what it finds in the other.
    explicit CON_mFinalPointCloudKDTree (SyntaxTree &tree) {
      compute_node (tree, "CON_mFinalPointCloudKDTree", mFinalPointCloudKDTree, &compute_kd_tree,
                    &CON_mFinalPointCloud::mFinalPointCloud, Kovo::TYPE_TAG<SUB_mToVector>);
    }
  };

  struct CON_mFinalFreeSpace {
    FINAL_FREE_SPACE mFinalFreeSpace;

    // The four member pointers match the four parameters of compute_final_free_space in order; the
    // tag at the end adds no argument.
    explicit CON_mFinalFreeSpace (SyntaxTree &tree) {
      compute_node (tree, "CON_mFinalFreeSpace", mFinalFreeSpace, &compute_final_free_space, &CON_mSetting::mSetting,
                    &CON_mPanorama::mPanorama, &CON_mFinalPointCloud::mFinalPointCloud,
                    &CON_mFinalPointCloudKDTree::mFinalPointCloudKDTree, Kovo::TYPE_TAG<SUB_mToVector>);
    }
  };

  // A node of its own so that both grid writers receive one and the same order of the cells and it
  // is computed in a single place.
  struct CON_mFinalFreeSpaceOrder {
    FINAL_FREE_SPACE_ORDER mFinalFreeSpaceOrder;

    explicit CON_mFinalFreeSpaceOrder (SyntaxTree &tree) {
      compute_node (tree, "CON_mFinalFreeSpaceOrder", mFinalFreeSpaceOrder, &compute_final_free_space_order,
                    &CON_mSetting::mSetting, &CON_mFinalFreeSpace::mFinalFreeSpace);
    }
  };

  // The branch behind ACT_mFinalFreeSpaceCSV. execute does not list it, so it is reached through
  // that switch alone.
  struct ACT_mFinalFreeSpaceCSV_mEnable {
    explicit ACT_mFinalFreeSpaceCSV_mEnable (SyntaxTree &tree) {
      action_node (
          tree, "ACT_mFinalFreeSpaceCSV_mEnable",
          [] (const Kovo::String<char> &working, const FINAL_FREE_SPACE &grid, const FINAL_FREE_SPACE_ORDER &order) {
            compute_write_final_free_space_csv (path_of (working, FREE_SPACE_CSV), grid, order);
          },
          &VAR_mWorkingPath::mValue, &CON_mFinalFreeSpace::mFinalFreeSpace, &CON_mFinalFreeSpaceOrder::mFinalFreeSpaceOrder);
    }
  };

  // Unlike the CSV writer it also needs the setting. It too is reached only through its switch.
  struct ACT_mFinalFreeSpaceObj_mEnable {
    explicit ACT_mFinalFreeSpaceObj_mEnable (SyntaxTree &tree) {
      action_node (
          tree, "ACT_mFinalFreeSpaceObj_mEnable",
          [] (const Kovo::String<char> &working, const NDS_mSetting &setting, const FINAL_FREE_SPACE &grid,
              const FINAL_FREE_SPACE_ORDER &order) {
            compute_write_final_free_space_obj (path_of (working, FREE_SPACE_OBJ), setting, grid, order);
          },
          &VAR_mWorkingPath::mValue, &CON_mSetting::mSetting, &CON_mFinalFreeSpace::mFinalFreeSpace,
          &CON_mFinalFreeSpaceOrder::mFinalFreeSpaceOrder);
    }
  };

  // The grid writers run only when the grid is computed.
  struct ACT_mFinalFreeSpaceCSV {
    // The tagged action belongs to the value false of the flag; for true there is no counterpart.
    // The grid and its order have no users but the two writers, so a run with the flag set has no
    // need of them.
    explicit ACT_mFinalFreeSpaceCSV (SyntaxTree &tree) {
      switch_action_node (tree, "ACT_mFinalFreeSpaceCSV", &CON_mUseExtraFinalFreeSpace::mUseExtraFinalFreeSpace,
                          Kovo::TYPE_TAG<ACT_mFinalFreeSpaceCSV_mEnable>);
    }
  };

  struct ACT_mFinalFreeSpaceObj {
    explicit ACT_mFinalFreeSpaceObj (SyntaxTree &tree) {
      switch_action_node (tree, "ACT_mFinalFreeSpaceObj", &CON_mUseExtraFinalFreeSpace::mUseExtraFinalFreeSpace,
                          Kovo::TYPE_TAG<ACT_mFinalFreeSpaceObj_mEnable>);
    }
  };

  // Input of two switches, resolution and zoom rank, so with the flag set both values come from
  // one document. The image switch does not use it directly, but depends on it through the
  // resolution.
  struct CON_mFinalFreeSpaceCoverInfoJson : JsonInput<COVER_INFO_JSON_NODE, EXTRAS_INFO_JSON> {
    using JsonInput::JsonInput;
  };

  // The computed alternative, from the setting and the extent of the points. It is the only node
  // that uses the bounding box.
  struct CON_mFinalFreeSpaceCoverResolution_mShare {
    COVER_RESOLUTION mFinalFreeSpaceCoverResolution_mShare;

    explicit CON_mFinalFreeSpaceCoverResolution_mShare (SyntaxTree &tree) {
      compute_node (tree, "CON_mFinalFreeSpaceCoverResolution_mShare", mFinalFreeSpaceCoverResolution_mShare,
                    &compute_checked_cover_resolution, &CON_mSetting::mSetting,
                    &CON_mFinalPointCloudBoundingBox::mFinalPointCloudBoundingBox);
    }
  };

  struct CON_mFinalFreeSpaceCoverResolution {
    COVER_RESOLUTION mFinalFreeSpaceCoverResolution;

    // The arguments are the flag, the member to take when it is false, then the function for true
    // with its own input. CON_mFinalFreeSpaceCoverZoomRank follows the same pattern.
    explicit CON_mFinalFreeSpaceCoverResolution (SyntaxTree &tree) {
      switch_value_node (tree, "CON_mFinalFreeSpaceCoverResolution", mFinalFreeSpaceCoverResolution,
                         &CON_mUseExtraFinalFreeSpace::mUseExtraFinalFreeSpace,
                         &CON_mFinalFreeSpaceCoverResolution_mShare::mFinalFreeSpaceCoverResolution_mShare,
                         &compute_extras_cover_resolution,
                         member_of<CON_mFinalFreeSpaceCoverInfoJson> (&CON_mFinalFreeSpaceCoverInfoJson::mDocument));
    }
  };

  // Built from the chosen resolution, not from the _mShare one, so the matrix written to the
  // cover's "info.json" belongs to the resolution written beside it, whichever source that had.
  struct CON_mFinalFreeSpaceCoverMatrix {
    COVER_MATRIX mFinalFreeSpaceCoverMatrix;

    explicit CON_mFinalFreeSpaceCoverMatrix (SyntaxTree &tree) {
      compute_node (tree, "CON_mFinalFreeSpaceCoverMatrix", mFinalFreeSpaceCoverMatrix, &compute_cover_matrix,
                    &CON_mSetting::mSetting, &CON_mFinalFreeSpaceCoverResolution::mFinalFreeSpaceCoverResolution);
    }
  };

  // Computes from the resolution in force. Only the choice between this value and the one of
  // "extras/" is left to the switch that follows.
  struct CON_mFinalFreeSpaceCoverZoomRank_mShare {
    COVER_ZOOM_RANK mFinalFreeSpaceCoverZoomRank_mShare;

    explicit CON_mFinalFreeSpaceCoverZoomRank_mShare (SyntaxTree &tree) {
      compute_node (
          tree, "CON_mFinalFreeSpaceCoverZoomRank_mShare", mFinalFreeSpaceCoverZoomRank_mShare,
          [] (const NDS_mSetting &setting, const COVER_RESOLUTION &resolution) {
            return compute_cover_zoom_rank (setting, resolution);
          },
          &CON_mSetting::mSetting, &CON_mFinalFreeSpaceCoverResolution::mFinalFreeSpaceCoverResolution);
    }
  };

  struct CON_mFinalFreeSpaceCoverZoomRank {
    COVER_ZOOM_RANK mFinalFreeSpaceCoverZoomRank;

    explicit CON_mFinalFreeSpaceCoverZoomRank (SyntaxTree &tree) {
      switch_value_node (tree, "CON_mFinalFreeSpaceCoverZoomRank", mFinalFreeSpaceCoverZoomRank,
                         &CON_mUseExtraFinalFreeSpace::mUseExtraFinalFreeSpace,
                         &CON_mFinalFreeSpaceCoverZoomRank_mShare::mFinalFreeSpaceCoverZoomRank_mShare,
                         &compute_extras_cover_zoom_rank,
                         member_of<CON_mFinalFreeSpaceCoverInfoJson> (&CON_mFinalFreeSpaceCoverInfoJson::mDocument));
    }
  };

  // Colours the cover from the panorama images below REIMAGES_FOLDER. That path ends with "/", so
  // a panorama's name can be appended directly, which is why the reader insists on a single path
  // component.
  struct CON_mFinalFreeSpaceCoverImage_mShare {
    COVER_IMAGE mFinalFreeSpaceCoverImage_mShare;

    // The seven member pointers follow the lambda's parameters one by one; exchanging two of them
    // without the other side breaks the match.
    explicit CON_mFinalFreeSpaceCoverImage_mShare (SyntaxTree &tree) {
      compute_node (
          tree, "CON_mFinalFreeSpaceCoverImage_mShare", mFinalFreeSpaceCoverImage_mShare,
          [] (const NDS_mSetting &setting, const Kovo::String<char> &working, const COVER_RESOLUTION &resolution,
              const Kovo::Array<NDS_mPanorama, Kovo::ARGC<-2>> &panorama,
              const Kovo::Array<NDS_mFinalPointCloud, Kovo::ARGC<-2>> &cloud, const SAMPLER_COLOR &sampler,
              const COVER_MATRIX &matrix) {
            return compute_cover_image (setting, path_of (working, REIMAGES_FOLDER), resolution, panorama, cloud, sampler,
                                        matrix);
          },
          &CON_mSetting::mSetting, &VAR_mWorkingPath::mValue,
          &CON_mFinalFreeSpaceCoverResolution::mFinalFreeSpaceCoverResolution, &CON_mPanorama::mPanorama,
          &CON_mFinalPointCloud::mFinalPointCloud, &SUB_mSphericalSamplerColor::mValue,
          &CON_mFinalFreeSpaceCoverMatrix::mFinalFreeSpaceCoverMatrix, Kovo::TYPE_TAG<SUB_mToVector>);
    }
  };

  // The image of "extras/" is read at the resolution in force, which the
  // node declares before its switch, as it does the working folder.
  struct CON_mFinalFreeSpaceCoverImage {
    COVER_IMAGE mFinalFreeSpaceCoverImage;

    explicit CON_mFinalFreeSpaceCoverImage (SyntaxTree &tree) {
      // Declares the two inputs here because the lambda given to the switch takes no parameters,
      // unlike the functions of the other two cover switches.
      const auto extras = stack_inputs (tree, &VAR_mWorkingPath::mValue,
                                        &CON_mFinalFreeSpaceCoverResolution::mFinalFreeSpaceCoverResolution);
      // The lambda copies extras instead of referring to it: the body is only registered here and
      // runs when the constructor's local variable no longer exists.
      switch_value_node (tree, "CON_mFinalFreeSpaceCoverImage", mFinalFreeSpaceCoverImage,
                         &CON_mUseExtraFinalFreeSpace::mUseExtraFinalFreeSpace,
                         &CON_mFinalFreeSpaceCoverImage_mShare::mFinalFreeSpaceCoverImage_mShare, [extras] () {
                           // Unpacks in the order in which stack_inputs was given the members.
                           const auto &[working, resolution] = extras;
                           return compute_read_cover_image (path_of (working, EXTRAS_COVER_PNG), resolution);
                         });
    }
  };

  // Takes the chosen zoom rank and the chosen image, so tiles are also made for a cover that comes
  // from "extras/".
  struct CON_mFinalFreeSpaceCoverZoomQuadraTree {
    FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE mFinalFreeSpaceCoverZoomQuadraTree;

    explicit CON_mFinalFreeSpaceCoverZoomQuadraTree (SyntaxTree &tree) {
      compute_node (tree, "CON_mFinalFreeSpaceCoverZoomQuadraTree", mFinalFreeSpaceCoverZoomQuadraTree,
                    &compute_cover_quadra_tree, &CON_mSetting::mSetting,
                    &CON_mFinalFreeSpaceCoverZoomRank::mFinalFreeSpaceCoverZoomRank,
                    &CON_mFinalFreeSpaceCoverImage::mFinalFreeSpaceCoverImage);
    }
  };

  // Writes the whole image and its tiles from the chosen values. With the flag set, the cover read
  // from "extras/" is thus written out again below "results/", where users of the results find it
  // in the same place as a computed one.
  struct ACT_mFinalFreeSpaceCoverImagePNG {
    explicit ACT_mFinalFreeSpaceCoverImagePNG (SyntaxTree &tree) {
      action_node (
          tree, "ACT_mFinalFreeSpaceCoverImagePNG",
          [] (const Kovo::String<char> &working, const NDS_mSetting &setting, const COVER_IMAGE &image,
              const COVER_ZOOM_RANK &zoom, const FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE &quadra_tree) {
            compute_write_cover_png (path_of (working, COVER_PNG), path_of (working, COVER_FOLDER), setting, image, zoom,
                                     quadra_tree);
          },
          &VAR_mWorkingPath::mValue, &CON_mSetting::mSetting, &CON_mFinalFreeSpaceCoverImage::mFinalFreeSpaceCoverImage,
          &CON_mFinalFreeSpaceCoverZoomRank::mFinalFreeSpaceCoverZoomRank,
          &CON_mFinalFreeSpaceCoverZoomQuadraTree::mFinalFreeSpaceCoverZoomQuadraTree);
    }
  };

  // Its target below "results/" is a different file from the "info.json" of "extras/", so a run
  // never overwrites the document it read the resolution and zoom rank from.
  struct ACT_mFinalFreeSpaceCoverInfoJson {
    explicit ACT_mFinalFreeSpaceCoverInfoJson (SyntaxTree &tree) {
      action_node (
          tree, "ACT_mFinalFreeSpaceCoverInfoJson",
          [] (const Kovo::String<char> &working, const NDS_mSetting &setting, const COVER_RESOLUTION &resolution,
              const COVER_ZOOM_RANK &zoom, const COVER_MATRIX &matrix) {
            compute_write_cover_info_json (path_of (working, COVER_INFO_JSON), setting, resolution, zoom, matrix);
          },
          &VAR_mWorkingPath::mValue, &CON_mSetting::mSetting,
          &CON_mFinalFreeSpaceCoverResolution::mFinalFreeSpaceCoverResolution,
          &CON_mFinalFreeSpaceCoverZoomRank::mFinalFreeSpaceCoverZoomRank,
          &CON_mFinalFreeSpaceCoverMatrix::mFinalFreeSpaceCoverMatrix);
    }
  };

  // The working folder enters the process here. execute has no parameter for it, and the nodes
  // build their file paths from VAR_mWorkingPath.
  void initialize (const Kovo::String<char> &working_folder) override {
    initialize_common (working_folder, Kovo::TYPE_TAG<CON_mEnableProcess>, Kovo::TYPE_TAG<VAR_mWorkingPath>);
  }

  // Only actions are listed, folders first; values are reached as inputs of these actions, and the
  // two _mEnable writers through their switches. A new output needs its action added here, or
  // nothing asks for it.
  void execute () override {
    execute_common (*this, PROCESS_NAME, Kovo::TYPE_TAG<ACT_mWorkingPath>, Kovo::TYPE_TAG<ACT_mFinalFreeSpaceCSV>,
                    Kovo::TYPE_TAG<ACT_mFinalFreeSpaceObj>, Kovo::TYPE_TAG<ACT_mFinalFreeSpaceCoverImagePNG>,
                    Kovo::TYPE_TAG<ACT_mFinalFreeSpaceCoverInfoJson>);
  }
};

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
