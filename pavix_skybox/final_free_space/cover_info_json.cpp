/*
 * Turns the cover's settings, size, levels and matrix into JSON bytes and saves them.
 * CoverInfoJson does the formatting; the functions here give it a plain entry point and pass its
 * result on to the file system.
 */
#include "pavix_skybox/final_free_space/cover_info_json.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

Kovo::Buffer<unsigned char, Kovo::ARGC<-2>> cover_info_json_text (const NDS_mSetting &setting,
                                                                  const COVER_RESOLUTION &resolution,
                                                                  const COVER_ZOOM_RANK &zoom,
                                                                  const COVER_MATRIX &matrix) {
  return CoverInfoJson::text (setting, resolution, zoom, matrix);
}

void compute_write_cover_info_json (const Kovo::String<char> &path, const NDS_mSetting &setting,
                                    const COVER_RESOLUTION &resolution, const COVER_ZOOM_RANK &zoom,
                                    const COVER_MATRIX &matrix) {
  const Kovo::Buffer<unsigned char, Kovo::ARGC<-2>> text = cover_info_json_text (setting, resolution, zoom, matrix);
  // Wraps the bytes in the buffer kind handed to save_file. An empty text takes the default
  // buffer, so its first element is never asked for.
  const Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> bytes =
      text.size () > 0 ? Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (Kovo::ARGVP0, &text.self (), text.size ())
                       : Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> ();
  Kovo::FileSystemProc::save_file (path, bytes);
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
