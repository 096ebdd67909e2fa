#pragma once
// The cover's "info.json": what a viewer needs to place the cover PNG and its
// tiles in world coordinates (the tile side, the levels, the cover size, the
// world rectangle it shows, and each level's size and tile counts). Laid out
// by a TextRepeater of indent TAB and separator ",": every item on its own
// line, the separating comma at the start of the next item's line. The text
// is built whole in a buffer of mFileWriterBufferSize bytes and saved in one
// write, so a document that does not fit writes nothing.

#include <cstring>

#include "kovo/array/array.h"
#include "kovo/array/string.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/scoped_guard.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/exception.h"
#include "kovo/core/tags.h"
#include "kovo/math/matrix.h"
#include "kovo/runtime/file_system_proc.h"
#include "kovo/serialization/text_repeater.h"
#include "kovo/stream/text_writer.h"
#include "pavix_skybox/final_free_space/cover_geometry.h"
#include "pavix_skybox/final_free_space/final_free_space_records.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

class CoverInfoJson {
 public:
  using WRITER = Kovo::TextWriter<unsigned char>;
  using REPEATER = Kovo::TextRepeater<unsigned char>;
  using LEVEL = Kovo::ScopedGuard<REPEATER>;

  // The document's bytes, exactly as written.
  static Kovo::Buffer<unsigned char, Kovo::ARGC<-2>> text (const NDS_mSetting &setting,
                                                            const COVER_RESOLUTION &resolution,
                                                            const COVER_ZOOM_RANK &zoom, const COVER_MATRIX &matrix) {
    static constexpr unsigned char M_TAB[] = "\t";
    static constexpr unsigned char M_COMMA[] = ",";
    const auto buffer = Kovo::SharedRef<Kovo::Buffer<unsigned char, Kovo::ARGC<-1>>>::make (room (setting, zoom));
    WRITER writer (buffer);
    auto repeater_holder =
        Kovo::AutoRef<REPEATER>::make (Kovo::Plain<unsigned char> (M_TAB), Kovo::Plain<unsigned char> (M_COMMA));
    REPEATER &repeater = repeater_holder.to ();
    put (writer, "{");
    {
      const LEVEL indented (repeater);
      member (writer, repeater, "\"tiles\":", setting.mFreeSpaceCoverImageTilesWidth);
      member (writer, repeater, "\"i_count\":", zoom.length ());
      write_resolution (writer, repeater, resolution);
      write_bound (writer, repeater, matrix[0]);
      write_zoom (writer, repeater, zoom);
    }
    writer << repeater;
    put (writer, "}");
    const Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> bytes = writer.raw ();
    Kovo::Buffer<unsigned char, Kovo::ARGC<-2>> ret (bytes.size ());
    if (bytes.size () > 0)
      std::memcpy (&ret.self ()[0], &bytes.self ()[0], std::size_t (bytes.size ()));
    return ret;
  }

 private:
  // A line holds at most its line end, a comma, four tabs, the longest
  // member text ("resolution":{, 14 bytes) and the longest number (a double in
  // fixed notation, 28 bytes): below 64 bytes. The document has 16 lines
  // besides 9 per level. A buffer of mFileWriterBufferSize bytes beyond that
  // bound behaves exactly as one of the bound's size, which spares filling
  // the default 256 MiB for a document of a few hundred bytes.
  static Kovo::LENGTH room (const NDS_mSetting &setting, const COVER_ZOOM_RANK &zoom) {
    static constexpr Kovo::LENGTH M_LINE = 64;
    Kovo::LENGTH bound = 0;
    if (__builtin_mul_overflow (zoom.length (), Kovo::LENGTH (9), &bound) ||
        __builtin_add_overflow (bound, Kovo::LENGTH (16), &bound) || __builtin_mul_overflow (bound, M_LINE, &bound))
      return setting.mFileWriterBufferSize;
    return Kovo::_MIN_ (setting.mFileWriterBufferSize, bound);
  }

  template <Kovo::LENGTH N>
  static void put (WRITER &writer, const char (&text)[N]) {
    for (Kovo::LENGTH i = 0; i < N - 1; i++)
      writer.write ((unsigned char) (text[i]));
  }

  // A new line, the name with its quotes and colon, then the number.
  template <Kovo::LENGTH N, class NUMBER>
  static void member (WRITER &writer, const REPEATER &repeater, const char (&name)[N], const NUMBER &value) {
    writer << repeater;
    put (writer, name);
    writer.write (value);
  }

  // "resolution":{"width":W,"height":H}, each on its own line.
  static void write_resolution (WRITER &writer, REPEATER &repeater, const COVER_RESOLUTION &resolution) {
    writer << repeater;
    put (writer, "\"resolution\":{");
    {
      const LEVEL indented (repeater);
      member (writer, repeater, "\"width\":", resolution[0]);
      member (writer, repeater, "\"height\":", resolution[1]);
    }
    writer << repeater;
    put (writer, "}");
  }

  // The world rectangle: the images of the bottom-left corner (0, 1) and the
  // top-right corner (1, 0) of the cover, each row summed in this order.
  static void write_bound (WRITER &writer, REPEATER &repeater, const Kovo::Matrix<double> &matrix) {
    const double x_min = ((matrix.get (0, 1) + matrix.get (0, 0) * 0.0) + matrix.get (0, 2) * 0.0) + matrix.get (0, 3);
    const double y_min = ((matrix.get (1, 1) + matrix.get (1, 0) * 0.0) + matrix.get (1, 2) * 0.0) + matrix.get (1, 3);
    const double x_max = ((matrix.get (0, 0) + matrix.get (0, 1) * 0.0) + matrix.get (0, 2) * 0.0) + matrix.get (0, 3);
    const double y_max = ((matrix.get (1, 0) + matrix.get (1, 1) * 0.0) + matrix.get (1, 2) * 0.0) + matrix.get (1, 3);
    writer << repeater;
    put (writer, "\"bound\":{");
    {
      const LEVEL indented (repeater);
      member (writer, repeater, "\"x_min\":", x_min);
      member (writer, repeater, "\"x_max\":", x_max);
      member (writer, repeater, "\"y_min\":", y_min);
      member (writer, repeater, "\"y_max\":", y_max);
    }
    writer << repeater;
    put (writer, "}");
  }

  static void write_zoom (WRITER &writer, REPEATER &repeater, const COVER_ZOOM_RANK &zoom) {
    writer << repeater;
    put (writer, "\"zoom\":[");
    {
      const LEVEL indented (repeater);
      for (Kovo::LENGTH i = 0; i < zoom.length (); i++)
        write_level (writer, repeater, i, zoom[i]);
    }
    writer << repeater;
    put (writer, "]");
  }

  static void write_level (WRITER &writer, REPEATER &repeater, const Kovo::LENGTH &index,
                           const NDS_mFinalFreeSpaceCoverZoomRank &level) {
    writer << repeater;
    put (writer, "{");
    {
      const LEVEL indented (repeater);
      member (writer, repeater, "\"i_id\":", index);
      member (writer, repeater, "\"j_count\":", level.mJCount);
      member (writer, repeater, "\"k_count\":", level.mKCount);
      write_resolution (writer, repeater, level.mResolution);
    }
    writer << repeater;
    put (writer, "}");
  }
};

Kovo::Buffer<unsigned char, Kovo::ARGC<-2>> cover_info_json_text (const NDS_mSetting &setting,
                                                                  const COVER_RESOLUTION &resolution,
                                                                  const COVER_ZOOM_RANK &zoom,
                                                                  const COVER_MATRIX &matrix);

// Builds the whole text first, then saves it at path
// ("results/laserData/cover/info.json") in one write.
void compute_write_cover_info_json (const Kovo::String<char> &path, const NDS_mSetting &setting,
                                    const COVER_RESOLUTION &resolution, const COVER_ZOOM_RANK &zoom,
                                    const COVER_MATRIX &matrix);

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
