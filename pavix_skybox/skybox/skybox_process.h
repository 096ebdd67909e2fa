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
// its layout (skybox_layouts.h): the frame's folders, writers and manifest
// are the nodes that the layout's traits name, each declared beside its
// computation in the writer's header, and its maps node makes what the
// traits compute. SKYBOX_V5 has no graph and always skips.

#include "kovo/array/array.h"
#include "kovo/array/bit_set.h"
#include "kovo/array/string.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/extend/strong_ref.h"
#include "kovo/functional/syntax_tree.h"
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
            LAYOUT::compute_maps (mSkyboxImageSampler, setting, face_matrices_of (texture));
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
  struct ACT_mWorkingPath : LAYOUT::template WORKING_PATH_NODE<Implement> {
    using NODE = typename LAYOUT::template WORKING_PATH_NODE<Implement>;
    using NODE::NODE;
  };

  // The writer of the layout's faces and copies, and the writer of its
  // manifest: the nodes that its traits name, from the writers' headers.
  struct ACT_mResultsImage : LAYOUT::template RESULTS_IMAGE_NODE<Implement> {
    using NODE = typename LAYOUT::template RESULTS_IMAGE_NODE<Implement>;
    using NODE::NODE;
  };

  // The depth image of every panorama, after the faces.
  struct ACT_mResultsLaserImage : DepthMapsNode<Implement> {
    using DepthMapsNode<Implement>::DepthMapsNode;
  };

  struct ACT_mUploadPart1Json : LAYOUT::template UPLOAD_MANIFEST_NODE<Implement> {
    using NODE = typename LAYOUT::template UPLOAD_MANIFEST_NODE<Implement>;
    using NODE::NODE;
  };

  void initialize (const Kovo::String<char> &working_folder) override {
    initialize_common (working_folder, Kovo::TYPE_TAG<CON_mEnableProcess>, Kovo::TYPE_TAG<VAR_mWorkingPath>);
  }

  void execute () override {
    const Kovo::String<char> title = variant_title (N);
    if constexpr (!LAYOUT::UPLOAD_MANIFEST)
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
