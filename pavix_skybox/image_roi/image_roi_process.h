#pragma once
// The ImageROI18 process: the marked rectangles of a project's panoramas
// ("extras/image-ROI.json" over "extras/images/") covered with a coarse,
// blurred copy of the picture, and the panoramas written to "caches/images/"
// for the Skybox process. It runs when "caches/split_data.json" has a member
// "ImageROI18Process" that is not null.
//
// Each node is one call of the frame's node helpers (process_nodes.h) with
// its inputs in order and the computation of the headers beside this one.

#include "kovo/array/string.h"
#include "kovo/core/tags.h"
#include "kovo/functional/syntax_tree.h"
#include "kovo/serialization/json_parser.h"
#include "kovo/serialization/xml_parser.h"
#include "pavix_skybox/image_roi/image_roi_paths.h"
#include "pavix_skybox/image_roi/image_roi_records.h"
#include "pavix_skybox/image_roi/panorama_repair.h"
#include "pavix_skybox/image_roi/region_masks.h"
#include "pavix_skybox/process_nodes.h"
#include "pavix_skybox/process_paths.h"
#include "pavix_skybox/process_settings.h"
#include "pavix_skybox/process_shape.h"

namespace Pavix {
namespace ImageROI18Process {
namespace Private {

inline constexpr char PROCESS_NAME[] = "ImageROI18Process";

// "caches/images", with every missing folder along it.
void compute_build_output_folder (const Kovo::String<char> &working);

NDS_mSetting compute_read_setting (const Kovo::XmlParser &element);

class Implement final : public ProcessShape {
  using SyntaxTree = Kovo::SyntaxTree;

 public:
  using VAR_mWorkingPath = WorkingPathNode;
  using CON_mSplitDataJson = SplitDataJsonNode<PROCESS_NAME>;
  using CON_mEnableProcess = EnableProcessNode<CON_mSplitDataJson>;

  using CON_mSettingXml = SettingXmlNode<PROCESS_NAME>;
  using CON_mSetting = SettingNode<CON_mSettingXml, &compute_read_setting>;

  struct ACT_mWorkingPath {
    explicit ACT_mWorkingPath (SyntaxTree &tree) {
      action_node (tree, "ACT_mWorkingPath", &compute_build_output_folder, &VAR_mWorkingPath::mValue);
    }
  };

  static constexpr char IMAGE_ROI_JSON_NODE[] = "CON_mImageROIJson";

  struct CON_mImageROIJson : JsonInput<IMAGE_ROI_JSON_NODE, IMAGE_ROI_JSON> {
    using JsonInput::JsonInput;
  };

  struct CON_mImageROIData {
    IMAGE_ROI_DATA mImageROIData;

    explicit CON_mImageROIData (SyntaxTree &tree) {
      compute_node (tree, "CON_mImageROIData", mImageROIData, &compute_read_region_list,
                    member_of<CON_mImageROIJson> (&CON_mImageROIJson::mDocument));
    }
  };

  // Refers to the list, which lives as long as this node.
  struct SUB_mImageROIMaskImage {
    MASK_PAINTER mImageROIMaskImage;

    explicit SUB_mImageROIMaskImage (SyntaxTree &tree) {
      tree.mark_as_function ();
      compute_node (tree, "SUB_mImageROIMaskImage", mImageROIMaskImage, &make_mask_painter,
                    &CON_mImageROIData::mImageROIData);
    }
  };

  struct ACT_mImageROI {
    explicit ACT_mImageROI (SyntaxTree &tree) {
      action_node (
          tree, "ACT_mImageROI",
          [] (const Kovo::String<char> &working, const NDS_mSetting &setting, const IMAGE_ROI_DATA &data,
              const MASK_PAINTER &painter) {
            compute_repair_panoramas (working, data, painter, setting.mThreadConcurrency,
                                      setting.mPanoramaImageCompress);
          },
          &VAR_mWorkingPath::mValue, &CON_mSetting::mSetting, &CON_mImageROIData::mImageROIData,
          &SUB_mImageROIMaskImage::mImageROIMaskImage);
    }
  };

  void initialize (const Kovo::String<char> &working_folder) override {
    initialize_common (working_folder, Kovo::TYPE_TAG<CON_mEnableProcess>, Kovo::TYPE_TAG<VAR_mWorkingPath>);
  }

  void execute () override {
    execute_common (*this, PROCESS_NAME, Kovo::TYPE_TAG<ACT_mWorkingPath>, Kovo::TYPE_TAG<ACT_mImageROI>);
  }
};

}  // namespace Private
}  // namespace ImageROI18Process
}  // namespace Pavix
