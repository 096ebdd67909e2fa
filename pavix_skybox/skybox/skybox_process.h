#pragma once
// The Skybox process: every panorama of a project becomes the six faces of a
// cube map, in one of fifteen layouts. The object the host holds is a
// dispatcher, Implement<ARGC<0>>: its `initialize` reads "skybox_type" of
// "data.json", makes the process object of that variant, Implement<ARGC<N>>,
// and from then on hands `initialize` and `execute` on to it.
//
// Each variant owns a node graph in the frame below: the six nodes nested in
// the dispatcher (the enable chain and the panorama table) and the variant's
// own settings, face geometry, maps, sampler, folders, writer and manifest,
// each one call of the frame's node helpers. What sets a variant apart is
// its layout (skybox_layouts.h). SKYBOX_V5 has no graph and always skips.

#include <type_traits>

#include "kovo/array/array.h"
#include "kovo/array/bit_set.h"
#include "kovo/array/string.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/extend/strong_ref.h"
#include "kovo/functional/syntax_tree.h"
#include "kovo/runtime/file_system_proc.h"
#include "kovo/serialization/json_parser.h"
#include "kovo/serialization/xml_parser.h"
#include "pavix_skybox/process_nodes.h"
#include "pavix_skybox/process_paths.h"
#include "pavix_skybox/process_shape.h"
#include "pavix_skybox/skybox/face_sampling_maps.h"
#include "pavix_skybox/skybox/skybox_input.h"
#include "pavix_skybox/skybox/skybox_layouts.h"
#include "pavix_skybox/skybox/skybox_paths.h"
#include "pavix_skybox/spherical_sampler.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

inline constexpr char PROCESS_NAME[] = "SkyboxProcess";

// A new process object of the variant that "SKYBOX_V<variant>" names, one
// of the layouts of the factory's table (skybox_layout_list.h).
Kovo::StrongRef<Process> make_variant (const Kovo::LENGTH &variant);

// A new process object of variant N, made in the object file of its own,
// which CMake generates for every layout of its list.
template <Kovo::LENGTH N>
Kovo::StrongRef<Process> make_variant_object ();

// "SkyboxProcess<SKYBOX_V<n>>", the title of the variant's banner.
Kovo::String<char> variant_title (const Kovo::LENGTH &variant);

template <class SIZE>
class Implement;

// The dispatcher, and the nodes that every variant's graph shares.
template <>
class Implement<Kovo::ARGC<0>> final : public FolderShape {
 public:
  using VAR_mWorkingPath = WorkingPathNode;
  using CON_mSplitDataJson = SplitDataJsonNode<PROCESS_NAME>;
  using CON_mEnableProcess = EnableProcessNode<CON_mSplitDataJson>;

  static constexpr char SKYBOX_JSON_NODE[] = "CON_mSkyboxJson";

  struct CON_mSkyboxJson : JsonInput<SKYBOX_JSON_NODE, SKYBOX_JSON> {
    using JsonInput::JsonInput;
  };

  struct CON_mPanorama {
    PANORAMA_TABLE mPanorama;

    explicit CON_mPanorama (Kovo::SyntaxTree &tree) {
      compute_node (tree, "CON_mPanorama", mPanorama, &compute_read_panorama,
                    member_of<CON_mSkyboxJson> (&CON_mSkyboxJson::mDocument));
    }
  };

  struct CON_mPanoramaMainDevice {
    Kovo::BitSet<> mPanoramaMainDevice;

    explicit CON_mPanoramaMainDevice (Kovo::SyntaxTree &tree) {
      compute_node (tree, "CON_mPanoramaMainDevice", mPanoramaMainDevice, &compute_panorama_main_device,
                    &CON_mPanorama::mPanorama);
    }
  };

  Kovo::String<char> mSkyboxType;
  Kovo::StrongRef<Process> mDispatcher;

  // Reads "skybox_type" and hands the folder, unchanged, to a new object of
  // the variant it names; any other value fails before a variant is made.
  void initialize (const Kovo::String<char> &working_folder) override;

  void execute () override;
};

// The variant without a graph: it reads no file and always skips.
template <>
class Implement<Kovo::ARGC<5>> final : public ProcessShape {
 public:
  void initialize (const Kovo::String<char> &working_folder) override { initialize_folder (working_folder); }

  void execute () override { execute_common (*this, variant_title (5), PROCESS_NAME); }
};

// The frame of the variants with a graph.
template <class SIZE>
class Implement final : public ProcessShape {
  using SyntaxTree = Kovo::SyntaxTree;
  using DISPATCHER = Implement<Kovo::ARGC<0>>;
  static constexpr Kovo::LENGTH N = SIZE::compile ();

 public:
  using LAYOUT = SkyboxLayout<N>;
  using RECORD = typename SkyboxSetting<N>::RECORD;

  using VAR_mWorkingPath = DISPATCHER::VAR_mWorkingPath;
  using CON_mSplitDataJson = DISPATCHER::CON_mSplitDataJson;
  using CON_mEnableProcess = DISPATCHER::CON_mEnableProcess;
  using CON_mSkyboxJson = DISPATCHER::CON_mSkyboxJson;
  using CON_mPanorama = DISPATCHER::CON_mPanorama;
  using CON_mPanoramaMainDevice = DISPATCHER::CON_mPanoramaMainDevice;
  static constexpr bool REBUILDS = LAYOUT::WRITER == RESULTS_WRITER::REBUILT_PANORAMAS;
  static constexpr bool PYRAMIDS = LAYOUT::WRITER == RESULTS_WRITER::PYRAMIDS;
  // The panorama rebuilt from faces samples the faces as textures; every
  // other writer samples the panorama.
  using SUB_mSamplerColor = std::conditional_t<REBUILDS, TextureSamplerColorNode, SphericalSamplerColorNode>;

  struct CON_mSettingXml {
    Kovo::XmlParser mSettingXml;

    explicit CON_mSettingXml (SyntaxTree &tree) {
      compute_node (
          tree, "CON_mSettingXml", mSettingXml,
          [] (const Kovo::String<char> &working) { return compute_setting_xml (working, N); },
          &VAR_mWorkingPath::mValue);
    }
  };

  using CON_mSetting = SettingNode<CON_mSettingXml, &compute_read_setting<N>>;

  // A run that the settings size beyond what the machine has left is
  // refused before the maps are made (in the variant without maps, before
  // its jobs start).
  static void check_memory (const RECORD &setting, const PANORAMA_TABLE &panorama) {
    check_skybox_memory (run_memory<N> (setting, panorama));
  }

  struct CON_mSkyboxTextureMatrix {
    typename LAYOUT::TEXTURE_MATRIX mSkyboxTextureMatrix;

    explicit CON_mSkyboxTextureMatrix (SyntaxTree &tree) {
      compute_node (tree, "CON_mSkyboxTextureMatrix", mSkyboxTextureMatrix, &LAYOUT::texture_matrix);
    }
  };

  struct CON_mSkyboxImageSampler {
    typename LAYOUT::MAPS mSkyboxImageSampler;

    explicit CON_mSkyboxImageSampler (SyntaxTree &tree) {
      action_node (
          tree, "CON_mSkyboxImageSampler",
          [this] (const RECORD &setting, const typename LAYOUT::TEXTURE_MATRIX &texture,
                  const PANORAMA_TABLE &panorama) {
            check_memory (setting, panorama);
            if constexpr (PYRAMIDS)
              compute_level_face_maps (LAYOUT::map_levels (mSkyboxImageSampler, setting), setting.mThreadConcurrency,
                                       face_matrices_of (texture));
            else if constexpr (REBUILDS)
              compute_panorama_map (mSkyboxImageSampler, setting.mThreadConcurrency, setting.mPanoramaImageWidth,
                                    setting.mPanoramaImageHeight, face_matrices_of (texture));
            else
              compute_face_maps (mSkyboxImageSampler, setting.mThreadConcurrency, LAYOUT::face_side (setting),
                                 face_matrices_of (texture));
          },
          &CON_mSetting::mSetting, &CON_mSkyboxTextureMatrix::mSkyboxTextureMatrix, &CON_mPanorama::mPanorama);
    }
  };

  // The disc of the bottom face that the masked variant repairs.
  struct CON_m2KSkyboxMaskImage {
    BOTTOM_MASK m2KSkyboxMaskImage;

    explicit CON_m2KSkyboxMaskImage (SyntaxTree &tree) {
      compute_node (
          tree, "CON_m2KSkyboxMaskImage", m2KSkyboxMaskImage,
          [] (const RECORD &setting) {
            return compute_bottom_mask (setting.m2KSkyboxImageWidth, setting.m2KSkyboxMaskImageRadius);
          },
          &CON_mSetting::mSetting);
    }
  };

  // Every folder the variant's writers save into, with the missing folders
  // along each path; a folder that cannot be made shows when a save fails.
  struct ACT_mWorkingPath {
    explicit ACT_mWorkingPath (SyntaxTree &tree) {
      if constexpr (PYRAMIDS)
        action_node (
            tree, "ACT_mWorkingPath",
            [] (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama) {
              make_pyramid_folders (working, panorama, LAYOUT::WITH_COPIES, LAYOUT::DEPTH_MAPS);
            },
            &VAR_mWorkingPath::mValue, &CON_mPanorama::mPanorama);
      else
        action_node (
          tree, "ACT_mWorkingPath",
          [] (const Kovo::String<char> &working) {
            for (const char *folder : LAYOUT::FOLDERS)
              Kovo::FileSystemProc::build_directory (path_of (working, folder));
          },
          &VAR_mWorkingPath::mValue);
    }
  };

  struct ACT_mResultsImage {
    explicit ACT_mResultsImage (SyntaxTree &tree) {
      if constexpr (LAYOUT::WRITER == RESULTS_WRITER::COPIES)
        action_node (
            tree, "ACT_mResultsImage",
            [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama) {
              check_memory (setting, panorama);
              compute_write_panoramas (working, panorama, setting.mThreadConcurrency, FaceOutput (),
                                       LAYOUT::copies (setting));
            },
            &VAR_mWorkingPath::mValue, &CON_mSetting::mSetting, &CON_mPanorama::mPanorama);
      else if constexpr (LAYOUT::WRITER == RESULTS_WRITER::CACHE_FACES)
        action_node (
            tree, "ACT_mResultsImage",
            [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama,
                const FACE_MAPS &maps) {
              const FaceOutput faces {.mMaps = &maps,
                                      .mSampleRow = &spherical_sampler_row,
                                      .mFolder = CACHES_SKYBOX,
                                      .mQuality = LAYOUT::face_quality (setting)};
              compute_write_panoramas (working, panorama, setting.mThreadConcurrency, faces, CopyOutput ());
            },
            &VAR_mWorkingPath::mValue, &CON_mSetting::mSetting, &CON_mPanorama::mPanorama,
            &CON_mSkyboxImageSampler::mSkyboxImageSampler, Kovo::TYPE_TAG<SUB_mSamplerColor>);
      else if constexpr (REBUILDS)
        action_node (
            tree, "ACT_mResultsImage",
            [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama,
                const Kovo::BitSet<> &main_device, const PANORAMA_MAP &map) {
              compute_rebuild_panoramas (working, panorama, main_device, setting.mThreadConcurrency, map,
                                         setting.mSkyboxImageWidth, setting.mPanoramaImageCompress);
            },
            &VAR_mWorkingPath::mValue, &CON_mSetting::mSetting, &CON_mPanorama::mPanorama,
            &CON_mPanoramaMainDevice::mPanoramaMainDevice, &CON_mSkyboxImageSampler::mSkyboxImageSampler,
            Kovo::TYPE_TAG<SUB_mSamplerColor>);
      else if constexpr (LAYOUT::WRITER == RESULTS_WRITER::CUSTOMER_CACHE)
        action_node (
            tree, "ACT_mResultsImage",
            [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama,
                const Kovo::BitSet<> &main_device, const FACE_MAPS &maps, const NDS_mSkyboxTextureMatrix &texture) {
              const FaceOutput faces {
                  .mMaps = &maps,
                  .mSampleRow = &spherical_sampler_row,
                  .mFolder = CACHES_OVT_TILES,
                  .mQuality = setting.mSkyboxImageCompress,
                  .mCoverage = PanoramaCoverage (COVERED_PANORAMAS::MAIN_DEVICE_ONLY, main_device),
                  .mSuffixes = &texture.mFaceSuffix};
              compute_write_panoramas (working, panorama, setting.mThreadConcurrency, faces, LAYOUT::copies (setting));
            },
            &VAR_mWorkingPath::mValue, &CON_mSetting::mSetting, &CON_mPanorama::mPanorama,
            &CON_mPanoramaMainDevice::mPanoramaMainDevice, &CON_mSkyboxImageSampler::mSkyboxImageSampler,
            &CON_mSkyboxTextureMatrix::mSkyboxTextureMatrix, Kovo::TYPE_TAG<SUB_mSamplerColor>);
      else if constexpr (PYRAMIDS)
        action_node (
            tree, "ACT_mResultsImage",
            [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama,
                const Kovo::BitSet<> &main_device, const typename LAYOUT::MAPS &maps) {
              compute_write_tile_pyramids (working, panorama, main_device, setting.mThreadConcurrency,
                                           LAYOUT::pyramid (setting, &maps));
            },
            &VAR_mWorkingPath::mValue, &CON_mSetting::mSetting, &CON_mPanorama::mPanorama,
            &CON_mPanoramaMainDevice::mPanoramaMainDevice, &CON_mSkyboxImageSampler::mSkyboxImageSampler,
            Kovo::TYPE_TAG<SUB_mSamplerColor>);
      else if constexpr (LAYOUT::WRITER == RESULTS_WRITER::MASKED_TILES)
        action_node (
            tree, "ACT_mResultsImage",
            [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama,
                const Kovo::BitSet<> &main_device, const FACE_MAPS &maps, const BOTTOM_MASK &mask) {
              FaceOutput faces = tile_faces (setting, main_device, maps);
              faces.mBottomMask = &mask;
              compute_write_panoramas (working, panorama, setting.mThreadConcurrency, faces, LAYOUT::copies (setting));
            },
            &VAR_mWorkingPath::mValue, &CON_mSetting::mSetting, &CON_mPanorama::mPanorama,
            &CON_mPanoramaMainDevice::mPanoramaMainDevice, &CON_mSkyboxImageSampler::mSkyboxImageSampler,
            Kovo::TYPE_TAG<SUB_mSamplerColor>, &CON_m2KSkyboxMaskImage::m2KSkyboxMaskImage);
      else
        action_node (
            tree, "ACT_mResultsImage",
            [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama,
                const Kovo::BitSet<> &main_device, const FACE_MAPS &maps) {
              compute_write_panoramas (working, panorama, setting.mThreadConcurrency,
                                       tile_faces (setting, main_device, maps), LAYOUT::copies (setting));
            },
            &VAR_mWorkingPath::mValue, &CON_mSetting::mSetting, &CON_mPanorama::mPanorama,
            &CON_mPanoramaMainDevice::mPanoramaMainDevice, &CON_mSkyboxImageSampler::mSkyboxImageSampler,
            Kovo::TYPE_TAG<SUB_mSamplerColor>);
    }

    // The tile faces of the variant's level.
    static FaceOutput tile_faces (const RECORD &setting, const Kovo::BitSet<> &main_device, const FACE_MAPS &maps) {
      using FACES = typename LAYOUT::FACES;
      return {.mMaps = &maps,
              .mSampleRow = &spherical_sampler_row,
              .mFolder = FACES::FOLDER,
              .mQuality = FACES::quality (setting),
              .mCoverage = PanoramaCoverage (COVERED_PANORAMAS::MAIN_DEVICE_FACES, main_device),
              .mCheck = FACES::CHECK};
    }
  };

  // The depth image of every panorama, after the faces.
  struct ACT_mResultsLaserImage {
    explicit ACT_mResultsLaserImage (SyntaxTree &tree) {
      action_node (
          tree, "ACT_mResultsLaserImage",
          [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama) {
            compute_write_depth_maps (working, panorama, setting.mThreadConcurrency, setting.mDepthmapImageWidth,
                                      setting.mDepthmapImageHeight);
          },
          &VAR_mWorkingPath::mValue, &CON_mSetting::mSetting, &CON_mPanorama::mPanorama);
    }
  };

  struct ACT_mUploadPart1Json {
    explicit ACT_mUploadPart1Json (SyntaxTree &tree) {
      if constexpr (LAYOUT::MANIFEST == MANIFEST_INPUTS::PANORAMA_SETTING)
        action_node (
            tree, "ACT_mUploadPart1Json",
            [] (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama, const RECORD &setting) {
              UPLOAD_LIST list;
              LAYOUT::add_upload_entries (list, panorama);
              write_upload_manifest (path_of (working, UPLOAD_PART1_JSON), list, setting.mFileWriterBufferSize);
            },
            &VAR_mWorkingPath::mValue, &CON_mPanorama::mPanorama, &CON_mSetting::mSetting);
      else if constexpr (LAYOUT::MANIFEST == MANIFEST_INPUTS::SETTING)
        action_node (
            tree, "ACT_mUploadPart1Json",
            [] (const Kovo::String<char> &working, const RECORD &setting) {
              write_unlisted_upload_manifest (path_of (working, UPLOAD_PART1_JSON), setting.mFileWriterBufferSize);
            },
            &VAR_mWorkingPath::mValue, &CON_mSetting::mSetting);
      else if constexpr (LAYOUT::MANIFEST == MANIFEST_INPUTS::SETTING_PANORAMA_MAIN)
        action_node (
            tree, "ACT_mUploadPart1Json",
            [] (const Kovo::String<char> &working, const RECORD &setting, const PANORAMA_TABLE &panorama,
                const Kovo::BitSet<> &main_device) {
              UPLOAD_LIST list;
              LAYOUT::add_upload_entries (list, panorama, main_device, setting);
              write_upload_manifest (path_of (working, UPLOAD_PART1_JSON), list, setting.mFileWriterBufferSize);
            },
            &VAR_mWorkingPath::mValue, &CON_mSetting::mSetting, &CON_mPanorama::mPanorama,
            &CON_mPanoramaMainDevice::mPanoramaMainDevice);
      else
        action_node (
            tree, "ACT_mUploadPart1Json",
            [] (const Kovo::String<char> &working, const PANORAMA_TABLE &panorama, const Kovo::BitSet<> &main_device,
                const RECORD &setting) {
              UPLOAD_LIST list;
              LAYOUT::add_upload_entries (list, panorama, main_device, setting);
              write_upload_manifest (path_of (working, UPLOAD_PART1_JSON), list, setting.mFileWriterBufferSize);
            },
            &VAR_mWorkingPath::mValue, &CON_mPanorama::mPanorama, &CON_mPanoramaMainDevice::mPanoramaMainDevice,
            &CON_mSetting::mSetting);
    }
  };

  void initialize (const Kovo::String<char> &working_folder) override {
    initialize_common (working_folder, Kovo::TYPE_TAG<CON_mEnableProcess>, Kovo::TYPE_TAG<VAR_mWorkingPath>);
  }

  void execute () override {
    const Kovo::String<char> title = variant_title (N);
    if constexpr (LAYOUT::MANIFEST == MANIFEST_INPUTS::NONE)
      execute_common (*this, title, PROCESS_NAME, Kovo::TYPE_TAG<ACT_mWorkingPath>, Kovo::TYPE_TAG<ACT_mResultsImage>);
    else if constexpr (LAYOUT::DEPTH_MAPS)
      execute_common (*this, title, PROCESS_NAME, Kovo::TYPE_TAG<ACT_mWorkingPath>, Kovo::TYPE_TAG<ACT_mResultsImage>,
                      Kovo::TYPE_TAG<ACT_mResultsLaserImage>, Kovo::TYPE_TAG<ACT_mUploadPart1Json>);
    else
      execute_common (*this, title, PROCESS_NAME, Kovo::TYPE_TAG<ACT_mWorkingPath>, Kovo::TYPE_TAG<ACT_mResultsImage>,
                      Kovo::TYPE_TAG<ACT_mUploadPart1Json>);
  }
};

template <Kovo::LENGTH N>
Kovo::StrongRef<Process> make_variant_object () {
  return Kovo::StrongRef<Implement<Kovo::ARGC<N>>>::make ().upcast (Kovo::TYPE_TAG<Process>);
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
