#pragma once
// The FinalFreeSpace process: from the fused point cloud and the panorama
// poses of a scan project, the walkable free-space grid ("final_freespace.csv"
// and ".obj") and the top-down cover image with its tile pyramid and
// "info.json". Each result is a node of the process's graph; a node type is a
// struct nested here whose constructor declares its inputs in order and
// registers its body. The bodies print their node's name and call the
// computations of the headers beside this one.
//
// Five nodes are switches: their once step reads CON_mUseExtraFinalFreeSpace
// and stacks either the computed alternative or the cover data of "extras/".
// The two action switches evaluate their branch at once; the three cover
// switches register the body that takes their value from the chosen branch.

#include "kovo/array/array.h"
#include "kovo/array/string.h"
#include "kovo/basic/function.h"
#include "kovo/core/tags.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/functional/syntax_tree.h"
#include "kovo/runtime/file_system_proc.h"
#include "kovo/runtime/time_point.h"
#include "kovo/serialization/json_parser.h"
#include "kovo/serialization/xml_parser.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_common/kd_tree.h"
#include "pavix_common/process_shape.h"
#include "pavix_skybox/final_free_space/cover_geometry.h"
#include "pavix_skybox/final_free_space/cover_image.h"
#include "pavix_skybox/final_free_space/cover_info_json.h"
#include "pavix_skybox/final_free_space/cover_tiles.h"
#include "pavix_skybox/final_free_space/final_free_space_grid.h"
#include "pavix_skybox/final_free_space/final_free_space_input.h"
#include "pavix_skybox/final_free_space/final_free_space_records.h"
#include "pavix_skybox/final_free_space/final_free_space_setting.h"
#include "pavix_skybox/final_free_space/final_free_space_writer.h"
#include "pavix_skybox/process_nodes.h"
#include "pavix_skybox/spherical_sampler.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

inline constexpr char PROCESS_NAME[] = "FinalFreeSpaceProcess";

class Implement final : public ProcessShape {
  using SyntaxTree = Kovo::SyntaxTree;
  using Function = Kovo::Function<void ()>;
  using ConsoleProc = Kovo::ConsoleProc;

  // The working path followed directly by a relative path.
  static Kovo::String<char> path_of (const Kovo::String<char> &working, const char *relative) {
    return working + Kovo::String<char> (relative);
  }

 public:
  using VAR_mWorkingPath = WorkingPathNode;
  using CON_mSplitDataJson = SplitDataJsonNode<PROCESS_NAME>;
  using CON_mEnableProcess = EnableProcessNode<CON_mSplitDataJson>;
  using SUB_mSphericalSamplerColor = SphericalSamplerColorNode;

  // The output folders, each with every missing folder along its path.
  struct ACT_mWorkingPath {
    explicit ACT_mWorkingPath (SyntaxTree &tree) {
      const VAR_mWorkingPath &r1x = tree.stack (Kovo::TYPE_TAG<VAR_mWorkingPath>);
      tree.then (Function ([&r1x] () {
        ConsoleProc::info ("ACT_mWorkingPath");
        Kovo::FileSystemProc::build_directory (path_of (r1x.mValue, "results/laserData/cover"));
        Kovo::FileSystemProc::build_directory (path_of (r1x.mValue, "caches/reconstruction"));
      }));
    }
  };

  // True exactly for the text "true" or "TRUE"; anything else, absence included, is false.
  struct CON_mUseExtraFinalFreeSpace {
    bool mUseExtraFinalFreeSpace = false;

    explicit CON_mUseExtraFinalFreeSpace (SyntaxTree &tree) {
      const CON_mSplitDataJson &r1x = tree.stack (Kovo::TYPE_TAG<CON_mSplitDataJson>);
      tree.then (Function ([this, &r1x] () {
        ConsoleProc::info ("CON_mUseExtraFinalFreeSpace");
        mUseExtraFinalFreeSpace = r1x.mValue.child (byte_text ("mUseExtraFinalFreeSpace")).value (false);
      }));
    }
  };

  struct CON_mSettingXml {
    Kovo::XmlParser mSettingXml;

    explicit CON_mSettingXml (SyntaxTree &tree) {
      const VAR_mWorkingPath &r1x = tree.stack (Kovo::TYPE_TAG<VAR_mWorkingPath>);
      tree.then (Function ([this, &r1x] () {
        ConsoleProc::info ("CON_mSettingXml");
        mSettingXml = compute_setting_xml (r1x.mValue);
      }));
    }
  };

  struct CON_mSetting {
    NDS_mSetting mSetting {};

    explicit CON_mSetting (SyntaxTree &tree) {
      const CON_mSettingXml &r1x = tree.stack (Kovo::TYPE_TAG<CON_mSettingXml>);
      tree.then (Function ([this, &r1x] () {
        ConsoleProc::info ("CON_mSetting");
        mSetting = compute_read_setting (r1x.mSettingXml);
      }));
    }
  };

  // A JSON input of the working folder, loaded and parsed whole.
  template <const char *NAME, const char *RELATIVE>
  struct JsonInput {
    Kovo::JsonParser mDocument;

    explicit JsonInput (SyntaxTree &tree) {
      const VAR_mWorkingPath &r1x = tree.stack (Kovo::TYPE_TAG<VAR_mWorkingPath>);
      tree.then (Function ([this, &r1x] () {
        ConsoleProc::info (Kovo::String<char> (NAME));
        mDocument = ConsistencyProc::load_json (path_of (r1x.mValue, RELATIVE));
      }));
    }
  };

  static constexpr char kPanoramaJson[] = "CON_mPanoramaJson";
  static constexpr char kPanoramaJsonPath[] = "caches/panorama.json";
  static constexpr char kChunkJson[] = "CON_mFinalPointCloudChunkJson";
  static constexpr char kChunkJsonPath[] = "caches/reconstruction/chunk.json";
  static constexpr char kCoverInfoJson[] = "CON_mFinalFreeSpaceCoverInfoJson";
  static constexpr char kCoverInfoJsonPath[] = "extras/info.json";

  struct CON_mPanoramaJson : JsonInput<kPanoramaJson, kPanoramaJsonPath> {
    using JsonInput::JsonInput;
  };

  struct CON_mPanorama {
    Kovo::Array<NDS_mPanorama, Kovo::ARGC<-2>> mPanorama;

    explicit CON_mPanorama (SyntaxTree &tree) {
      const CON_mPanoramaJson &r1x = tree.stack (Kovo::TYPE_TAG<CON_mPanoramaJson>);
      tree.then (Function ([this, &r1x] () {
        ConsoleProc::info ("CON_mPanorama");
        mPanorama = compute_read_panorama (r1x.mDocument);
      }));
    }
  };

  struct CON_mFinalPointCloudChunkJson : JsonInput<kChunkJson, kChunkJsonPath> {
    using JsonInput::JsonInput;
  };

  struct CON_mFinalPointCloudChunk {
    Kovo::Array<NDS_mFinalPointCloudChunk, Kovo::ARGC<-2>> mFinalPointCloudChunk;
    __int64 mFinalPointCloudChunkTotalLength = 0;

    explicit CON_mFinalPointCloudChunk (SyntaxTree &tree) {
      const CON_mFinalPointCloudChunkJson &r1x = tree.stack (Kovo::TYPE_TAG<CON_mFinalPointCloudChunkJson>);
      tree.then (Function ([this, &r1x] () {
        ConsoleProc::info ("CON_mFinalPointCloudChunk");
        mFinalPointCloudChunk = compute_read_chunk (r1x.mDocument, mFinalPointCloudChunkTotalLength);
      }));
    }
  };

  struct CON_mFinalPointCloud {
    Kovo::Array<NDS_mFinalPointCloud, Kovo::ARGC<-2>> mFinalPointCloud;

    explicit CON_mFinalPointCloud (SyntaxTree &tree) {
      const VAR_mWorkingPath &r1x = tree.stack (Kovo::TYPE_TAG<VAR_mWorkingPath>);
      const CON_mFinalPointCloudChunk &r2x = tree.stack (Kovo::TYPE_TAG<CON_mFinalPointCloudChunk>);
      tree.then (Function ([this, &r1x, &r2x] () {
        ConsoleProc::info ("CON_mFinalPointCloud");
        mFinalPointCloud = compute_read_point_cloud (path_of (r1x.mValue, "caches/reconstruction/final.bin"),
                                                     r2x.mFinalPointCloudChunkTotalLength);
      }));
    }
  };

  struct SUB_mToVector {
    TO_VECTOR mToVector;

    explicit SUB_mToVector (SyntaxTree &tree) {
      tree.mark_as_function ();
      tree.then (Function ([this] () {
        ConsoleProc::info ("SUB_mToVector");
        mToVector = make_to_vector ();
      }));
    }
  };

  struct CON_mFinalPointCloudBoundingBox {
    BOUNDING_BOX mFinalPointCloudBoundingBox;

    explicit CON_mFinalPointCloudBoundingBox (SyntaxTree &tree) {
      const CON_mFinalPointCloud &r1x = tree.stack (Kovo::TYPE_TAG<CON_mFinalPointCloud>);
      tree.stack (Kovo::TYPE_TAG<SUB_mToVector>);
      tree.then (Function ([this, &r1x] () {
        ConsoleProc::info ("CON_mFinalPointCloudBoundingBox");
        mFinalPointCloudBoundingBox = compute_bounding_box (r1x.mFinalPointCloud);
      }));
    }
  };

  struct CON_mFinalPointCloudKDTree {
    KD_Tree mFinalPointCloudKDTree;

    explicit CON_mFinalPointCloudKDTree (SyntaxTree &tree) {
      const CON_mFinalPointCloud &r1x = tree.stack (Kovo::TYPE_TAG<CON_mFinalPointCloud>);
      tree.stack (Kovo::TYPE_TAG<SUB_mToVector>);
      tree.then (Function ([this, &r1x] () {
        ConsoleProc::info ("CON_mFinalPointCloudKDTree");
        mFinalPointCloudKDTree = compute_kd_tree (r1x.mFinalPointCloud);
      }));
    }
  };

  struct CON_mFinalFreeSpace {
    FINAL_FREE_SPACE mFinalFreeSpace;

    explicit CON_mFinalFreeSpace (SyntaxTree &tree) {
      const CON_mSetting &r1x = tree.stack (Kovo::TYPE_TAG<CON_mSetting>);
      const CON_mPanorama &r2x = tree.stack (Kovo::TYPE_TAG<CON_mPanorama>);
      const CON_mFinalPointCloud &r3x = tree.stack (Kovo::TYPE_TAG<CON_mFinalPointCloud>);
      const CON_mFinalPointCloudKDTree &r4x = tree.stack (Kovo::TYPE_TAG<CON_mFinalPointCloudKDTree>);
      tree.stack (Kovo::TYPE_TAG<SUB_mToVector>);
      tree.then (Function ([this, &r1x, &r2x, &r3x, &r4x] () {
        ConsoleProc::info ("CON_mFinalFreeSpace");
        mFinalFreeSpace = compute_final_free_space (r1x.mSetting, r2x.mPanorama, r3x.mFinalPointCloud, r4x.mFinalPointCloudKDTree);
      }));
    }
  };

  struct CON_mFinalFreeSpaceOrder {
    FINAL_FREE_SPACE_ORDER mFinalFreeSpaceOrder;

    explicit CON_mFinalFreeSpaceOrder (SyntaxTree &tree) {
      const CON_mSetting &r1x = tree.stack (Kovo::TYPE_TAG<CON_mSetting>);
      const CON_mFinalFreeSpace &r2x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpace>);
      tree.then (Function ([this, &r1x, &r2x] () {
        ConsoleProc::info ("CON_mFinalFreeSpaceOrder");
        mFinalFreeSpaceOrder = compute_final_free_space_order (r1x.mSetting, r2x.mFinalFreeSpace);
      }));
    }
  };

  struct ACT_mFinalFreeSpaceCSV_mEnable {
    explicit ACT_mFinalFreeSpaceCSV_mEnable (SyntaxTree &tree) {
      const VAR_mWorkingPath &r1x = tree.stack (Kovo::TYPE_TAG<VAR_mWorkingPath>);
      const CON_mFinalFreeSpace &r2x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpace>);
      const CON_mFinalFreeSpaceOrder &r3x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceOrder>);
      tree.then (Function ([&r1x, &r2x, &r3x] () {
        ConsoleProc::info ("ACT_mFinalFreeSpaceCSV_mEnable");
        compute_write_final_free_space_csv (path_of (r1x.mValue, "results/laserData/final_freespace.csv"), r2x.mFinalFreeSpace,
                                            r3x.mFinalFreeSpaceOrder);
      }));
    }
  };

  struct ACT_mFinalFreeSpaceObj_mEnable {
    explicit ACT_mFinalFreeSpaceObj_mEnable (SyntaxTree &tree) {
      const VAR_mWorkingPath &r1x = tree.stack (Kovo::TYPE_TAG<VAR_mWorkingPath>);
      const CON_mSetting &r2x = tree.stack (Kovo::TYPE_TAG<CON_mSetting>);
      const CON_mFinalFreeSpace &r3x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpace>);
      const CON_mFinalFreeSpaceOrder &r4x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceOrder>);
      tree.then (Function ([&r1x, &r2x, &r3x, &r4x] () {
        ConsoleProc::info ("ACT_mFinalFreeSpaceObj_mEnable");
        compute_write_final_free_space_obj (path_of (r1x.mValue, "caches/reconstruction/final_freespace.obj"), r2x.mSetting,
                                            r3x.mFinalFreeSpace, r4x.mFinalFreeSpaceOrder);
      }));
    }
  };

  // A grid writer behind the extras flag: evaluated at once when the grid is
  // computed, left out when the cover data come from "extras/".
  template <const char *NAME, class ENABLE>
  struct GridActionSwitch {
    explicit GridActionSwitch (SyntaxTree &tree) {
      const CON_mUseExtraFinalFreeSpace &r1x = tree.stack (Kovo::TYPE_TAG<CON_mUseExtraFinalFreeSpace>);
      tree.maybe (Kovo::TYPE_TAG<ENABLE>);
      tree.once (Function ([&tree, &r1x] () {
        ConsoleProc::info (Kovo::String<char> (NAME));
        if (r1x.mUseExtraFinalFreeSpace)
          return;
        tree.stack (Kovo::TYPE_TAG<ENABLE>);
        tree.play ();
      }));
    }
  };

  static constexpr char kCSV[] = "ACT_mFinalFreeSpaceCSV";
  static constexpr char kObj[] = "ACT_mFinalFreeSpaceObj";

  struct ACT_mFinalFreeSpaceCSV : GridActionSwitch<kCSV, ACT_mFinalFreeSpaceCSV_mEnable> {
    using GridActionSwitch::GridActionSwitch;
  };

  struct ACT_mFinalFreeSpaceObj : GridActionSwitch<kObj, ACT_mFinalFreeSpaceObj_mEnable> {
    using GridActionSwitch::GridActionSwitch;
  };

  struct CON_mFinalFreeSpaceCoverInfoJson : JsonInput<kCoverInfoJson, kCoverInfoJsonPath> {
    using JsonInput::JsonInput;
  };

  struct CON_mFinalFreeSpaceCoverResolution_mShare {
    COVER_RESOLUTION mFinalFreeSpaceCoverResolution_mShare;

    explicit CON_mFinalFreeSpaceCoverResolution_mShare (SyntaxTree &tree) {
      const CON_mSetting &r1x = tree.stack (Kovo::TYPE_TAG<CON_mSetting>);
      const CON_mFinalPointCloudBoundingBox &r2x = tree.stack (Kovo::TYPE_TAG<CON_mFinalPointCloudBoundingBox>);
      tree.then (Function ([this, &r1x, &r2x] () {
        ConsoleProc::info ("CON_mFinalFreeSpaceCoverResolution_mShare");
        mFinalFreeSpaceCoverResolution_mShare = compute_cover_resolution (r1x.mSetting, r2x.mFinalPointCloudBoundingBox);
        // The size and the pyramid it gives are refused here, before the
        // colouring or any level image is made, when they cannot be had.
        check_cover_memory (mFinalFreeSpaceCoverResolution_mShare,
                            compute_cover_zoom_rank (r1x.mSetting, mFinalFreeSpaceCoverResolution_mShare));
      }));
    }
  };

  // The once step of the resolution and zoom switches: the value read from
  // "extras/info.json" by read, or a copy of the computed alternative's.
  template <class SHARE, class VALUE, class READ>
  static void switch_cover_value (SyntaxTree &tree, const CON_mUseExtraFinalFreeSpace &extra, const char *name,
                                  VALUE &value, const VALUE SHARE::*share, const READ &read) {
    tree.maybe (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverInfoJson>);
    tree.maybe (Kovo::TYPE_TAG<SHARE>);
    tree.once (Function ([&tree, &extra, name, &value, share, read] () {
      if (extra.mUseExtraFinalFreeSpace) {
        const CON_mFinalFreeSpaceCoverInfoJson &r1x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverInfoJson>);
        tree.then (Function ([name, &value, read, &r1x] () {
          ConsoleProc::info (Kovo::String<char> (name));
          value = read (r1x.mDocument);
        }));
        return;
      }
      const SHARE &r2x = tree.stack (Kovo::TYPE_TAG<SHARE>);
      tree.then (Function ([name, &value, share, &r2x] () {
        ConsoleProc::info (Kovo::String<char> (name));
        value = r2x.*share;
      }));
    }));
  }

  struct CON_mFinalFreeSpaceCoverResolution {
    COVER_RESOLUTION mFinalFreeSpaceCoverResolution;

    explicit CON_mFinalFreeSpaceCoverResolution (SyntaxTree &tree) {
      const CON_mUseExtraFinalFreeSpace &r1x = tree.stack (Kovo::TYPE_TAG<CON_mUseExtraFinalFreeSpace>);
      switch_cover_value (tree, r1x, "CON_mFinalFreeSpaceCoverResolution", mFinalFreeSpaceCoverResolution,
                          &CON_mFinalFreeSpaceCoverResolution_mShare::mFinalFreeSpaceCoverResolution_mShare,
                          [] (const Kovo::JsonParser &info) { return compute_extras_cover_resolution (info); });
    }
  };

  struct CON_mFinalFreeSpaceCoverMatrix {
    COVER_MATRIX mFinalFreeSpaceCoverMatrix;

    explicit CON_mFinalFreeSpaceCoverMatrix (SyntaxTree &tree) {
      const CON_mSetting &r1x = tree.stack (Kovo::TYPE_TAG<CON_mSetting>);
      const CON_mFinalFreeSpaceCoverResolution &r2x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverResolution>);
      tree.then (Function ([this, &r1x, &r2x] () {
        ConsoleProc::info ("CON_mFinalFreeSpaceCoverMatrix");
        mFinalFreeSpaceCoverMatrix = compute_cover_matrix (r1x.mSetting, r2x.mFinalFreeSpaceCoverResolution);
      }));
    }
  };

  struct CON_mFinalFreeSpaceCoverZoomRank_mShare {
    COVER_ZOOM_RANK mFinalFreeSpaceCoverZoomRank_mShare;

    explicit CON_mFinalFreeSpaceCoverZoomRank_mShare (SyntaxTree &tree) {
      const CON_mSetting &r1x = tree.stack (Kovo::TYPE_TAG<CON_mSetting>);
      const CON_mFinalFreeSpaceCoverResolution &r2x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverResolution>);
      tree.then (Function ([this, &r1x, &r2x] () {
        ConsoleProc::info ("CON_mFinalFreeSpaceCoverZoomRank_mShare");
        mFinalFreeSpaceCoverZoomRank_mShare = compute_cover_zoom_rank (r1x.mSetting, r2x.mFinalFreeSpaceCoverResolution);
      }));
    }
  };

  struct CON_mFinalFreeSpaceCoverZoomRank {
    COVER_ZOOM_RANK mFinalFreeSpaceCoverZoomRank;

    explicit CON_mFinalFreeSpaceCoverZoomRank (SyntaxTree &tree) {
      const CON_mUseExtraFinalFreeSpace &r1x = tree.stack (Kovo::TYPE_TAG<CON_mUseExtraFinalFreeSpace>);
      switch_cover_value (tree, r1x, "CON_mFinalFreeSpaceCoverZoomRank", mFinalFreeSpaceCoverZoomRank,
                          &CON_mFinalFreeSpaceCoverZoomRank_mShare::mFinalFreeSpaceCoverZoomRank_mShare,
                          [] (const Kovo::JsonParser &info) { return compute_extras_cover_zoom_rank (info); });
    }
  };

  struct CON_mFinalFreeSpaceCoverImage_mShare {
    COVER_IMAGE mFinalFreeSpaceCoverImage_mShare;

    explicit CON_mFinalFreeSpaceCoverImage_mShare (SyntaxTree &tree) {
      const CON_mSetting &r1x = tree.stack (Kovo::TYPE_TAG<CON_mSetting>);
      const VAR_mWorkingPath &r2x = tree.stack (Kovo::TYPE_TAG<VAR_mWorkingPath>);
      const CON_mFinalFreeSpaceCoverResolution &r3x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverResolution>);
      const CON_mPanorama &r4x = tree.stack (Kovo::TYPE_TAG<CON_mPanorama>);
      const CON_mFinalPointCloud &r5x = tree.stack (Kovo::TYPE_TAG<CON_mFinalPointCloud>);
      const SUB_mSphericalSamplerColor &r6x = tree.stack (Kovo::TYPE_TAG<SUB_mSphericalSamplerColor>);
      const CON_mFinalFreeSpaceCoverMatrix &r7x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverMatrix>);
      tree.stack (Kovo::TYPE_TAG<SUB_mToVector>);
      tree.then (Function ([this, &r1x, &r2x, &r3x, &r4x, &r5x, &r6x, &r7x] () {
        ConsoleProc::info ("CON_mFinalFreeSpaceCoverImage_mShare");
        mFinalFreeSpaceCoverImage_mShare =
            compute_cover_image (r1x.mSetting, r2x.mValue, r3x.mFinalFreeSpaceCoverResolution, r4x.mPanorama, r5x.mFinalPointCloud,
                                 r6x.mValue, r7x.mFinalFreeSpaceCoverMatrix);
      }));
    }
  };

  struct CON_mFinalFreeSpaceCoverImage {
    COVER_IMAGE mFinalFreeSpaceCoverImage;

    explicit CON_mFinalFreeSpaceCoverImage (SyntaxTree &tree) {
      const VAR_mWorkingPath &r1x = tree.stack (Kovo::TYPE_TAG<VAR_mWorkingPath>);
      const CON_mFinalFreeSpaceCoverResolution &r2x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverResolution>);
      const CON_mUseExtraFinalFreeSpace &r3x = tree.stack (Kovo::TYPE_TAG<CON_mUseExtraFinalFreeSpace>);
      tree.maybe (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverImage_mShare>);
      tree.once (Function ([this, &tree, &r1x, &r2x, &r3x] () {
        if (r3x.mUseExtraFinalFreeSpace) {
          tree.then (Function ([this, &r1x, &r2x] () {
            ConsoleProc::info ("CON_mFinalFreeSpaceCoverImage");
            mFinalFreeSpaceCoverImage = compute_read_cover_image (r1x.mValue, r2x.mFinalFreeSpaceCoverResolution);
          }));
          return;
        }
        const CON_mFinalFreeSpaceCoverImage_mShare &r4x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverImage_mShare>);
        tree.then (Function ([this, &r4x] () {
          ConsoleProc::info ("CON_mFinalFreeSpaceCoverImage");
          mFinalFreeSpaceCoverImage = r4x.mFinalFreeSpaceCoverImage_mShare.copy ();
        }));
      }));
    }
  };

  struct CON_mFinalFreeSpaceCoverZoomQuadraTree {
    FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE mFinalFreeSpaceCoverZoomQuadraTree;

    explicit CON_mFinalFreeSpaceCoverZoomQuadraTree (SyntaxTree &tree) {
      const CON_mSetting &r1x = tree.stack (Kovo::TYPE_TAG<CON_mSetting>);
      const CON_mFinalFreeSpaceCoverZoomRank &r2x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverZoomRank>);
      const CON_mFinalFreeSpaceCoverImage &r3x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverImage>);
      tree.then (Function ([this, &r1x, &r2x, &r3x] () {
        ConsoleProc::info ("CON_mFinalFreeSpaceCoverZoomQuadraTree");
        mFinalFreeSpaceCoverZoomQuadraTree =
            compute_cover_quadra_tree (r1x.mSetting, r2x.mFinalFreeSpaceCoverZoomRank, r3x.mFinalFreeSpaceCoverImage);
      }));
    }
  };

  struct ACT_mFinalFreeSpaceCoverImagePNG {
    explicit ACT_mFinalFreeSpaceCoverImagePNG (SyntaxTree &tree) {
      const VAR_mWorkingPath &r1x = tree.stack (Kovo::TYPE_TAG<VAR_mWorkingPath>);
      const CON_mSetting &r2x = tree.stack (Kovo::TYPE_TAG<CON_mSetting>);
      const CON_mFinalFreeSpaceCoverImage &r3x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverImage>);
      const CON_mFinalFreeSpaceCoverZoomRank &r4x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverZoomRank>);
      const CON_mFinalFreeSpaceCoverZoomQuadraTree &r5x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverZoomQuadraTree>);
      tree.then (Function ([&r1x, &r2x, &r3x, &r4x, &r5x] () {
        ConsoleProc::info ("ACT_mFinalFreeSpaceCoverImagePNG");
        compute_write_cover_png (r1x.mValue, r2x.mSetting, r3x.mFinalFreeSpaceCoverImage, r4x.mFinalFreeSpaceCoverZoomRank,
                                 r5x.mFinalFreeSpaceCoverZoomQuadraTree);
      }));
    }
  };

  struct ACT_mFinalFreeSpaceCoverInfoJson {
    explicit ACT_mFinalFreeSpaceCoverInfoJson (SyntaxTree &tree) {
      const VAR_mWorkingPath &r1x = tree.stack (Kovo::TYPE_TAG<VAR_mWorkingPath>);
      const CON_mSetting &r2x = tree.stack (Kovo::TYPE_TAG<CON_mSetting>);
      const CON_mFinalFreeSpaceCoverResolution &r3x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverResolution>);
      const CON_mFinalFreeSpaceCoverZoomRank &r4x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverZoomRank>);
      const CON_mFinalFreeSpaceCoverMatrix &r5x = tree.stack (Kovo::TYPE_TAG<CON_mFinalFreeSpaceCoverMatrix>);
      tree.then (Function ([&r1x, &r2x, &r3x, &r4x, &r5x] () {
        ConsoleProc::info ("ACT_mFinalFreeSpaceCoverInfoJson");
        compute_write_cover_info_json (r1x.mValue, r2x.mSetting,
                                       r3x.mFinalFreeSpaceCoverResolution, r4x.mFinalFreeSpaceCoverZoomRank,
                                       r5x.mFinalFreeSpaceCoverMatrix);
      }));
    }
  };

  void initialize (const Kovo::String<char> &working_folder) override {
    initialize_common (working_folder, Kovo::TYPE_TAG<CON_mEnableProcess>, Kovo::TYPE_TAG<VAR_mWorkingPath>);
  }

  void execute () override {
    ConsoleProc::print ();
    ConsoleProc::info ("FinalFreeSpaceProcess:");
    ConsoleProc::info ("BUILD-TIME = ", __DATE__, " ", __TIME__);
    ConsoleProc::warn ("in ", mWorkingName, " (", mWorkingPath, ")");
    const Kovo::TimePoint r1x = Kovo::TimePoint::now ();
    if (mEnableProcess) {
      mSyntaxTree.stack (Kovo::TYPE_TAG<ACT_mWorkingPath>);
      mSyntaxTree.stack (Kovo::TYPE_TAG<ACT_mFinalFreeSpaceCSV>);
      mSyntaxTree.stack (Kovo::TYPE_TAG<ACT_mFinalFreeSpaceObj>);
      mSyntaxTree.stack (Kovo::TYPE_TAG<ACT_mFinalFreeSpaceCoverImagePNG>);
      mSyntaxTree.stack (Kovo::TYPE_TAG<ACT_mFinalFreeSpaceCoverInfoJson>);
      mSyntaxTree.clean ();
      mSyntaxTree.play ();
    } else {
      ConsoleProc::warn ("skip FinalFreeSpaceProcess");
    }
    const Kovo::TimePoint r2x = Kovo::TimePoint::now ();
    ConsoleProc::warn ("total time costs : ", ConsistencyProc::time_cost_text (r1x, r2x));
    ConsoleProc::info ("all done");
    ConsoleProc::print ();
  }
};

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
