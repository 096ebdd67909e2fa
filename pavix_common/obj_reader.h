#pragma once
// ObjReader: a Wavefront OBJ mesh and its materials, parsed by tinyobjloader
// and converted into the framework's records of doubles and 64-bit integers;
// the parser's messages go to the console.
//
// Material libraries are read only from inside the material folder: a library
// name from the OBJ that is absolute or climbs out with ".." is refused, and
// the refusal is reported in the parser's error text. A load either fails, or
// replaces all three outputs: they are built aside and moved in at the end.
//
// What a file costs is checked against the memory the process can still take
// before it is spent: its size before a byte is read, and the records its
// lines make (counted in one pass over the text) before the parser runs. The
// same pass refuses a face index that the parser's int cannot hold; the parser
// would wrap it into another vertex.

#include <cerrno>
#include <climits>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <tiny_obj_loader.h>

#include "kovo/array/array.h"
#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/math/math_proc.h"
#include "kovo/math/vector.h"
#include "kovo/runtime/file_system_proc.h"
#include "kovo/runtime/platform_file.h"
#include "pavix_common/memory_budget.h"

namespace Pavix {

using Kovo::LENGTH;

class ObjReader {
  using FileSystemProc = Kovo::FileSystemProc;

 public:
  struct Attrib_t {
    // Points: w = 1.
    Kovo::Array<Kovo::Vector<double>, Kovo::ARGC<-2>> mVertices;
    // Directions: w = 0.
    Kovo::Array<Kovo::Vector<double>, Kovo::ARGC<-2>> mNormals;
    Kovo::Array<Kovo::Array<double, Kovo::ARGC<2>>, Kovo::ARGC<-2>> mTexcoords;
  };

  struct Material_t {
    Kovo::String<char> mName;
    // As the material library writes it; nothing is opened.
    Kovo::String<char> mDiffuseTexture;
  };

  // Zero-based; -1 where the corner has no normal or texture coordinate.
  struct Index_t {
    __int64 mVertexIndex;
    __int64 mNormalIndex;
    __int64 mTexcoordIndex;
  };

  struct Mesh_t {
    Kovo::Array<Index_t, Kovo::ARGC<-2>> mIndices;
    Kovo::Array<__int64, Kovo::ARGC<-2>> mFaceVertexCounts;
    // Indices into the materials; -1 for none.
    Kovo::Array<__int64, Kovo::ARGC<-2>> mMaterialIds;
  };

  struct Shape_t {
    Kovo::String<char> mName;
    Mesh_t mMesh;
  };

  // The longest parser message that a console line shows; the rest is cut, so
  // that a file full of warnings still loads.
  static constexpr LENGTH MESSAGE_SIZE = 1048576;

  // Bytes a text needs per byte of its file: the text itself and the parser's
  // line, which grows by doubling and so holds up to three times its length
  // while it moves.
  static constexpr LENGTH TEXT_BYTES = 4;

  // Bytes the records of one line take at most, from what tinyobjloader and
  // this reader keep of it, each growing array counted at its peak (a load
  // measures about half of these): a "v", "vt" or "vn" line; a corner of a
  // face, line or point; a triangle a face gives; a material, whose parser
  // record alone is some 1.9 kB.
  static constexpr LENGTH ATTRIBUTE_BYTES = 128;
  static constexpr LENGTH CORNER_BYTES = 32;
  static constexpr LENGTH TRIANGLE_BYTES = 256;
  static constexpr LENGTH MATERIAL_BYTES = 8192;

  ObjReader () = delete;

  static void LoadObj (const Kovo::String<char> &filename, const Kovo::String<char> &mtl_basedir, Attrib_t &attrib,
                       Kovo::Array<Material_t, Kovo::ARGC<-2>> &materials,
                       Kovo::Array<Shape_t, Kovo::ARGC<-2>> &shapes, const bool &triangulate) {
    dynamic_assert_file (Kovo::PlatformFile::native_path (filename), FileSystemProc::find_file (filename));
    // Both texts must have a first character; the parser reads them up to their NUL.
    const char *const path = &filename.get (0);
    const char *const folder = &mtl_basedir.get (0);
    tinyobj::attrib_t parsed_attrib;
    std::vector<tinyobj::shape_t> parsed_shapes;
    std::vector<tinyobj::material_t> parsed_materials;
    std::string warn;
    std::string err;
    const bool parsed = parse (path, folder, parsed_attrib, parsed_shapes, parsed_materials, warn, err, triangulate);
    // The console lines below may change errno; a failure reports the parse's reason.
    const int parse_error = errno;
    if (!warn.empty ())
      Kovo::ConsoleProc::warn ("WARN: ", message_of (warn));
    // An error text beside a successful parse is reported, and the load goes on.
    if (!err.empty ())
      Kovo::ConsoleProc::warn ("ERR: ", message_of (err));
    if (!parsed) {
      Kovo::ConsoleProc::error ("Failed to load obj file...... ");
      errno = parse_error;
      dynamic_assert_file (path, false);
    }
    Kovo::ConsoleProc::debug ("Loading obj file succeeded...... ");
    Attrib_t new_attrib = attrib_of (parsed_attrib);
    Kovo::Array<Material_t, Kovo::ARGC<-2>> new_materials = materials_of (parsed_materials);
    Kovo::Array<Shape_t, Kovo::ARGC<-2>> new_shapes = shapes_of (parsed_shapes);
    attrib = std::move (new_attrib);
    materials = std::move (new_materials);
    shapes = std::move (new_shapes);
  }

 private:
  // Reads a library only when its name stays inside the folder: relative, with
  // no ".." component, naming a regular file.
  class FolderMaterialReader final : public tinyobj::MaterialReader {
   public:
    explicit FolderMaterialReader (const char *const &folder) : mFolder (folder) {}

    bool operator() (const std::string &name, std::vector<tinyobj::material_t> *materials,
                     std::map<std::string, int> *map, std::string *warn, std::string *err) override {
      if (!inside_folder (name)) {
        if (err != nullptr)
          *err += "Material file [ " + name + " ] is outside the material folder " + mFolder + "\n";
        return false;
      }
      std::string path = mFolder;
      if (!path.empty () && path.back () != '/' && path.back () != '\\')
        path += '/';
      path += name;
      std::string text;
      if (!read_text (path.c_str (), &check_material_text, text)) {
        if (warn != nullptr)
          *warn += "Material file [ " + name + " ] not found in a path : " + mFolder + "\n";
        return false;
      }
      check_material_records (path.c_str (), census_of (path.c_str (), text, false));
      std::istringstream stream (std::move (text));
      tinyobj::LoadMtl (map, materials, &stream, warn, err);
      return true;
    }

   private:
    // An empty name names the folder itself, which the file test then refuses.
    static bool inside_folder (const std::string &name) {
      if (name.empty ())
        return true;
      if (name[0] == '/' || name[0] == '\\')
        return false;
      std::size_t start = 0;
      while (start <= name.size ()) {
        const std::size_t end = Kovo::_MIN_ (name.find_first_of ("/\\", start), name.size ());
        if (name.compare (start, end - start, "..") == 0)
          return false;
        start = end + 1;
      }
      return true;
    }

    std::string mFolder;
  };

  // What the lines of a text make: "v", "vt" and "vn" lines; corners of
  // faces, lines and points; the triangles the faces can give (a face of k
  // corners gives k - 2, counted as at least one); "newmtl" lines; and the
  // longest line.
  struct TEXT_CENSUS {
    LENGTH mAttributes = 0;
    LENGTH mCorners = 0;
    LENGTH mTriangles = 0;
    LENGTH mMaterials = 0;
    LENGTH mLongestLine = 0;
  };

  // Checks a file's size before its text is read.
  using TEXT_CHECK = void (*) (const char *const &path, const LENGTH &size);

  // The whole file as text, read through the file layer: only a regular file
  // is read, and a named pipe fails at once instead of blocking the parser's
  // own open. check sees the size before a byte is read. False when the file
  // cannot be read, with the reason in errno.
  static bool read_text (const char *const &path, const TEXT_CHECK &check, std::string &text) {
    const Kovo::FileHandle file = Kovo::PlatformFile::open_read (Kovo::String<char> (path));
    if (file == nullptr)
      return false;
    bool ret = false;
    try {
      ret = read_open_text (path, file, check, text);
    } catch (...) {
      Kovo::PlatformFile::close (file);
      throw;
    }
    // The read's reason outlives the close.
    const int error = errno;
    Kovo::PlatformFile::close (file);
    errno = error;
    return ret;
  }

  static bool read_open_text (const char *const &path, const Kovo::FileHandle &file, const TEXT_CHECK &check,
                              std::string &text) {
    const LENGTH size = Kovo::PlatformFile::size (file);
    if (size < 0)
      return false;
    if (size >= FileSystemProc::load_file_size ()) {
      errno = EFBIG;
      return false;
    }
    check (path, size);
    std::string ret (std::size_t (size), '\0');
    LENGTH moved = 0;
    if (size > 0 && !Kovo::PlatformFile::read (file, ret.data (), size, moved))
      return false;
    if (moved != size) {
      errno = Kovo::Private::FILE_TOO_SHORT;
      return false;
    }
    text = std::move (ret);
    return true;
  }

  // The refusals below name the file, with the reason a failed allocation
  // gives (a face index, the reason of a number out of range).
  static void check_obj_text (const char *const &path, const LENGTH &size) {
    // named for the failure text
    const bool obj_text_fits_in_memory = MemoryBudget ().add ({size, TEXT_BYTES}).fits ();
    if (!obj_text_fits_in_memory)
      errno = ENOMEM;
    dynamic_assert_file (path, obj_text_fits_in_memory);
  }

  static void check_material_text (const char *const &path, const LENGTH &size) {
    // named for the failure text
    const bool material_text_fits_in_memory = MemoryBudget ().add ({size, TEXT_BYTES}).fits ();
    if (!material_text_fits_in_memory)
      errno = ENOMEM;
    dynamic_assert_file (path, material_text_fits_in_memory);
  }

  // The parser's line, up to three times the longest while it grows.
  static MemoryBudget line_memory (const TEXT_CENSUS &census) {
    return MemoryBudget ().add ({census.mLongestLine, TEXT_BYTES - 1});
  }

  static void check_obj_records (const char *const &path, const TEXT_CENSUS &census) {
    // named for the failure text
    const bool obj_records_fit_in_memory = line_memory (census)
                                               .add ({census.mAttributes, ATTRIBUTE_BYTES})
                                               .add ({census.mCorners, CORNER_BYTES})
                                               .add ({census.mTriangles, TRIANGLE_BYTES})
                                               .fits ();
    if (!obj_records_fit_in_memory)
      errno = ENOMEM;
    dynamic_assert_file (path, obj_records_fit_in_memory);
  }

  static void check_material_records (const char *const &path, const TEXT_CENSUS &census) {
    // named for the failure text
    const bool material_records_fit_in_memory =
        line_memory (census).add ({census.mMaterials, MATERIAL_BYTES}).fits ();
    if (!material_records_fit_in_memory)
      errno = ENOMEM;
    dynamic_assert_file (path, material_records_fit_in_memory);
  }

  static bool is_space (const char &c) { return c == ' ' || c == '\t'; }

  // Whether the line at at starts with the keyword followed by a blank.
  static bool is_keyword (const char *const &at, const char *const &end, const char *const &keyword) {
    const char *i = at;
    for (const char *k = keyword; *k != 0; k++, i++)
      if (i == end || *i != *k)
        return false;
    return i != end && is_space (*i);
  }

  // The number that atoi reads at at (blanks, a sign, digits) fits in an int.
  static bool index_fits_in_int (const char *at, const char *const &end) {
    while (at != end && (*at == ' ' || (*at >= '\t' && *at <= '\r')))
      at++;
    const bool negative = at != end && *at == '-';
    if (at != end && (*at == '-' || *at == '+'))
      at++;
    // The magnitude stops growing once it is past any int.
    const std::int64_t limit = negative ? -std::int64_t (INT_MIN) : std::int64_t (INT_MAX);
    std::int64_t magnitude = 0;
    for (; at != end && *at >= '0' && *at <= '9'; at++) {
      magnitude = magnitude * 10 + (*at - '0');
      if (magnitude > limit)
        return false;
    }
    return true;
  }

  // Skips the characters up to the next of "/ \t" or the end (a NUL ends a
  // line for the parser).
  static const char *part_end (const char *at, const char *const &end) {
    while (at != end && *at != '/' && !is_space (*at) && *at != 0)
      at++;
    return at;
  }

  // The corners of a face, line or point list, walked as tinyobjloader walks
  // them: per corner the vertex, then after "/" the texture coordinate, and
  // after a second "/" the normal (none between "//"). With check, an index
  // that does not fit in an int is refused.
  static LENGTH count_corners (const char *const &path, const char *at, const char *const &end, const bool &check) {
    LENGTH ret = 0;
    const auto take = [&] () {
      // named for the failure text
      const bool face_index_fits_in_int = !check || index_fits_in_int (at, end);
      if (!face_index_fits_in_int)
        errno = ERANGE;
      dynamic_assert_file (path, face_index_fits_in_int);
      at = part_end (at, end);
    };
    while (at != end && is_space (*at))
      at++;
    while (at != end && *at != 0) {
      take ();
      if (at != end && *at == '/') {
        at++;
        const bool normal_only = at != end && *at == '/';
        if (normal_only)
          at++;
        take ();
        if (!normal_only && at != end && *at == '/') {
          at++;
          take ();
        }
      }
      ret++;
      while (at != end && is_space (*at))
        at++;
    }
    return ret;
  }

  // One pass over the lines of a text, split as the parser splits them (at
  // "\n", "\r" and "\r\n"), each read from its first non-blank character.
  // An OBJ's face indices are checked on the way.
  static TEXT_CENSUS census_of (const char *const &path, const std::string &text, const bool &obj) {
    TEXT_CENSUS ret;
    const char *const stop = text.data () + text.size ();
    for (const char *line = text.data (); line != stop;) {
      const char *end = line;
      while (end != stop && *end != '\n' && *end != '\r')
        end++;
      ret.mLongestLine = Kovo::_MAX_ (ret.mLongestLine, LENGTH (end - line));
      const char *at = line;
      while (at != end && is_space (*at))
        at++;
      if (!obj) {
        if (is_keyword (at, end, "newmtl"))
          ret.mMaterials++;
      } else if (is_keyword (at, end, "v") || is_keyword (at, end, "vt") || is_keyword (at, end, "vn")) {
        ret.mAttributes++;
      } else if (is_keyword (at, end, "f")) {
        const LENGTH corners = count_corners (path, at + 2, end, true);
        ret.mCorners += corners;
        ret.mTriangles += Kovo::_MAX_ (corners - 2, LENGTH (1));
      } else if (is_keyword (at, end, "l") || is_keyword (at, end, "p")) {
        ret.mCorners += count_corners (path, at + 2, end, false);
      }
      line = end;
      if (line != stop && *line++ == '\r' && line != stop && *line == '\n')
        line++;
    }
    return ret;
  }

  static bool parse (const char *const &filename, const char *const &folder, tinyobj::attrib_t &attrib,
                     std::vector<tinyobj::shape_t> &shapes, std::vector<tinyobj::material_t> &materials,
                     std::string &warn, std::string &err, const bool &triangulate) {
    std::string text;
    if (!read_text (filename, &check_obj_text, text)) {
      err = std::string ("Cannot open file [") + filename + "]\n";
      return false;
    }
    check_obj_records (filename, census_of (filename, text, true));
    std::istringstream stream (std::move (text));
    FolderMaterialReader reader (folder);
    if (tinyobj::LoadObj (&attrib, &shapes, &materials, &warn, &err, &stream, &reader, triangulate, true))
      return true;
    errno = Kovo::Private::NOT_DECODED;
    return false;
  }

  static Kovo::Buffer<char, Kovo::ARGC<-4>> message_of (const std::string &text) {
    const char (*const chars)[] = reinterpret_cast<const char (*)[]> (text.data ());
    return Kovo::Buffer<char, Kovo::ARGC<-4>> (Kovo::ARGVP0, chars, Kovo::_MIN_ (LENGTH (text.size ()), MESSAGE_SIZE));
  }

  // Whole points of three floats; normals read their count the same way.
  static Attrib_t attrib_of (const tinyobj::attrib_t &attrib) {
    Attrib_t ret;
    const LENGTH vertex_count = LENGTH (double (attrib.vertices.size ()) * 0.3333333333333333);
    ret.mVertices = Kovo::Array<Kovo::Vector<double>, Kovo::ARGC<-2>> (vertex_count);
    for (LENGTH i = 0; i < vertex_count; i++)
      ret.mVertices[i] = vector_of (attrib.vertices, i, 1.0);
    const LENGTH normal_count = LENGTH (double (attrib.normals.size ()) * Kovo::MathProc::inverse (3.0));
    ret.mNormals = Kovo::Array<Kovo::Vector<double>, Kovo::ARGC<-2>> (normal_count);
    for (LENGTH i = 0; i < normal_count; i++)
      ret.mNormals[i] = vector_of (attrib.normals, i, 0.0);
    const LENGTH texcoord_count = LENGTH (attrib.texcoords.size () / 2);
    ret.mTexcoords = Kovo::Array<Kovo::Array<double, Kovo::ARGC<2>>, Kovo::ARGC<-2>> (texcoord_count);
    for (LENGTH i = 0; i < texcoord_count; i++) {
      ret.mTexcoords[i][0] = double (attrib.texcoords[std::size_t (2 * i)]);
      ret.mTexcoords[i][1] = double (attrib.texcoords[std::size_t (2 * i + 1)]);
    }
    return ret;
  }

  static Kovo::Vector<double> vector_of (const std::vector<tinyobj::real_t> &item, const LENGTH &i, const double &w) {
    const std::size_t first = std::size_t (3 * i);
    return Kovo::Vector<double> (double (item[first]), double (item[first + 1]), double (item[first + 2]), w);
  }

  static Kovo::Array<Material_t, Kovo::ARGC<-2>> materials_of (const std::vector<tinyobj::material_t> &materials) {
    Kovo::Array<Material_t, Kovo::ARGC<-2>> ret (LENGTH (materials.size ()));
    for (LENGTH i = 0; i < ret.length (); i++) {
      const tinyobj::material_t &material = materials[std::size_t (i)];
      ret[i].mName = Kovo::String<char> (material.name.c_str ());
      ret[i].mDiffuseTexture = Kovo::String<char> (material.diffuse_texname.c_str ());
    }
    return ret;
  }

  static Kovo::Array<Shape_t, Kovo::ARGC<-2>> shapes_of (const std::vector<tinyobj::shape_t> &shapes) {
    Kovo::Array<Shape_t, Kovo::ARGC<-2>> ret (LENGTH (shapes.size ()));
    for (LENGTH i = 0; i < ret.length (); i++) {
      const tinyobj::shape_t &shape = shapes[std::size_t (i)];
      ret[i].mName = Kovo::String<char> (shape.name.c_str ());
      ret[i].mMesh = mesh_of (shape.mesh);
    }
    return ret;
  }

  static Mesh_t mesh_of (const tinyobj::mesh_t &mesh) {
    Mesh_t ret;
    ret.mFaceVertexCounts = Kovo::Array<__int64, Kovo::ARGC<-2>> (LENGTH (mesh.num_face_vertices.size ()));
    for (LENGTH i = 0; i < ret.mFaceVertexCounts.length (); i++)
      ret.mFaceVertexCounts[i] = __int64 (mesh.num_face_vertices[std::size_t (i)]);
    ret.mIndices = Kovo::Array<Index_t, Kovo::ARGC<-2>> (LENGTH (mesh.indices.size ()));
    for (LENGTH i = 0; i < ret.mIndices.length (); i++) {
      const tinyobj::index_t &corner = mesh.indices[std::size_t (i)];
      ret.mIndices[i] = {__int64 (corner.vertex_index), __int64 (corner.normal_index), __int64 (corner.texcoord_index)};
    }
    ret.mMaterialIds = Kovo::Array<__int64, Kovo::ARGC<-2>> (LENGTH (mesh.material_ids.size ()));
    for (LENGTH i = 0; i < ret.mMaterialIds.length (); i++)
      ret.mMaterialIds[i] = __int64 (mesh.material_ids[std::size_t (i)]);
    return ret;
  }
};

}  // namespace Pavix
