/*
 * Builds a cube face's file name, the numbered form going through the suffixed one so that both
 * end alike.
 */
#include "pavix_skybox/skybox/skybox_paths.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

Kovo::String<char> face_file_name (const Kovo::String<char> &uuid, const Kovo::LENGTH &face) {
  // One character only, so the face must stay below 10: 3 gives "_skybox3".
  const char digit[] = {char ('0' + face), 0};
  return face_file_name (uuid, Kovo::String<char> (FACE_SUFFIX) + Kovo::String<char> (Kovo::Plain<char> (digit)));
}

Kovo::String<char> face_file_name (const Kovo::String<char> &uuid, const Kovo::String<char> &suffix) {
  return uuid + suffix + Kovo::String<char> (JPG);
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
