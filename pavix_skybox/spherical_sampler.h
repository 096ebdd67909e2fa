#pragma once
// The colour of an image at a position (u, v) given in fractions of its width
// and height: bilinear between the four pixels whose centres enclose the
// position. On an equirectangular panorama the columns wrap around, since its
// left and right edges meet; on a flat texture (a cube face) they are held at
// the edges. Rows are held at the top and bottom of both. The four weighted
// terms are summed in one fixed order and the sum is truncated, not rounded,
// so that every process gets the same bytes from the same image.
//
// The Skybox variants and the FinalFreeSpace process share the spherical
// sampler and its node type; each aliases the node as its own
// `SUB_mSphericalSamplerColor`. The variant that rebuilds panoramas from
// faces has the texture sampler's node, `SUB_mTextureSamplerColor`.

#include <cstdint>

#include "kovo/array/array.h"
#include "kovo/basic/function.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/functional/syntax_tree.h"
#include "kovo/image/image.h"
#include "pavix_common/consistency_proc.h"

namespace Pavix {

// Three bytes a pixel: blue, green, red.
using SAMPLER_PIXEL = Kovo::Array<unsigned char, Kovo::ARGC<3>>;
using SAMPLER_IMAGE = Kovo::Image<SAMPLER_PIXEL>;
using SAMPLER_COLOR = Kovo::Function<SAMPLER_PIXEL (const SAMPLER_IMAGE &, const double &, const double &)>;

// The panorama sampler: columns wrap, rows are held. It allocates nothing and
// holds no lock: it runs once per output pixel on every worker at once. A
// position that is no number fails the weight checks.
SAMPLER_PIXEL spherical_sampler_color (const SAMPLER_IMAGE &image, const double &u, const double &v);

// The flat-texture sampler: columns and rows are held.
SAMPLER_PIXEL texture_sampler_color (const SAMPLER_IMAGE &image, const double &u, const double &v);

// The function node of a sampler. Its value is the plain function itself,
// so the node allocates nothing and its callers share no state.
template <const char *NAME, SAMPLER_PIXEL (*SAMPLE) (const SAMPLER_IMAGE &, const double &, const double &)>
struct SamplerColorNode {
  SAMPLER_COLOR mValue;

  explicit SamplerColorNode (Kovo::SyntaxTree &tree) {
    tree.mark_as_function ();
    tree.then (Kovo::Function<void ()> ([this] () {
      Kovo::ConsoleProc::info (Kovo::String<char> (NAME));
      mValue = SAMPLER_COLOR (SAMPLE);
    }));
  }
};

inline constexpr char SPHERICAL_SAMPLER_NODE[] = "SUB_mSphericalSamplerColor";
inline constexpr char TEXTURE_SAMPLER_NODE[] = "SUB_mTextureSamplerColor";

using SphericalSamplerColorNode = SamplerColorNode<SPHERICAL_SAMPLER_NODE, &spherical_sampler_color>;
using TextureSamplerColorNode = SamplerColorNode<TEXTURE_SAMPLER_NODE, &texture_sampler_color>;

}  // namespace Pavix
