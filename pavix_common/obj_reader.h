#pragma once
// ObjReader: a Wavefront OBJ mesh and its materials, parsed by tinyobjloader
// and converted into the framework's records of doubles and 64-bit integers;
// the parser's messages go to the console.
//
// Material libraries are read only from inside the material folder: a library
// name from the OBJ that is absolute or climbs out with ".." is refused, and
// the refusal is reported in the parser's error text. A load either fails, or
// replaces all three outputs: they are built aside and moved in at the end.

#include <cerrno>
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
      std::istringstream stream;
      if (!read_text (path.c_str (), stream)) {
        if (warn != nullptr)
          *warn += "Material file [ " + name + " ] not found in a path : " + mFolder + "\n";
        return false;
      }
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

  // The whole file as the text of stream, read through the file layer: only a
  // regular file is read, and a named pipe fails at once instead of blocking
  // the parser's own open. False when the file cannot be read.
  static bool read_text (const char *const &path, std::istringstream &stream) {
    Kovo::Buffer<unsigned char, Kovo::ARGC<-2>> data;
    if (!FileSystemProc::try_load_file (Kovo::String<char> (path), data))
      return false;
    const char *const text = data.size () > 0 ? reinterpret_cast<const char *> (&data.self ()[0]) : "";
    stream.str (std::string (text, std::size_t (data.size ())));
    return true;
  }

  static bool parse (const char *const &filename, const char *const &folder, tinyobj::attrib_t &attrib,
                     std::vector<tinyobj::shape_t> &shapes, std::vector<tinyobj::material_t> &materials,
                     std::string &warn, std::string &err, const bool &triangulate) {
    std::istringstream stream;
    if (!read_text (filename, stream)) {
      err = std::string ("Cannot open file [") + filename + "]\n";
      return false;
    }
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
