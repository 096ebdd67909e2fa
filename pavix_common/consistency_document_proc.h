#pragma once
// ConsistencyDocumentProc: the settings and data documents of a process. The
// settings are "setting.xml" of the working folder, of the current folder and
// of the folder of the host's executable, merged so that the earlier file
// wins; "data.json" is read from the working folder only.

#include <utility>

#include "kovo/array/array.h"
#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/core/call_try.h"
#include "kovo/core/exception.h"
#include "kovo/core/tags.h"
#include "kovo/runtime/file_system_proc.h"
#include "kovo/runtime/platform_file.h"
#include "kovo/serialization/json_parser.h"
#include "kovo/serialization/xml_parser.h"

namespace Pavix {

class ConsistencyDocumentProc {
 public:
  ConsistencyDocumentProc () = delete;

  // The merged "_Morlane" elements as the one member of a new document root;
  // working ends with a separator. A candidate that is the same file as an
  // earlier one is not read again. A missing, unreadable or malformed file
  // contributes nothing, silently; a conflict of the merge itself fails.
  static Kovo::XmlParser load_Morlane_setting_xml (const Kovo::String<char> &working) {
    Kovo::Array<Kovo::XmlParser, Kovo::ARGC<-2>> elements (3);
    Kovo::String<char> working_file;
    Kovo::String<char> current_file;
    Kovo::String<char> module_file;
    Kovo::_CALL_TRY_ (
        [&] () {
          working_file = working + setting_name ();
          elements[0] = load_setting_element (working_file);
        },
        [&] () { elements[0] = Kovo::XmlParser (); });
    Kovo::_CALL_TRY_ (
        [&] () {
          current_file = Kovo::FileSystemProc::current_path () + setting_name ();
          if (Kovo::FileSystemProc::identical_file (current_file, working_file))
            return;
          elements[1] = load_setting_element (current_file);
        },
        [&] () { elements[1] = Kovo::XmlParser (); });
    Kovo::_CALL_TRY_ (
        [&] () {
          module_file = Kovo::FileSystemProc::module_path () + setting_name ();
          if (Kovo::FileSystemProc::identical_file (module_file, working_file))
            return;
          if (Kovo::FileSystemProc::identical_file (module_file, current_file))
            return;
          elements[2] = load_setting_element (module_file);
        },
        [&] () { elements[2] = Kovo::XmlParser (); });
    return Kovo::XmlParser (elements);
  }

  // The parsed "data.json" of the working folder, or the empty parser when
  // there is no such file. A file that cannot be read or parsed fails.
  static Kovo::JsonParser load_data_json (const Kovo::String<char> &working) {
    const Kovo::String<char> path = working + Kovo::String<char> (Kovo::Plain<char> ("data.json"));
    if (!Kovo::FileSystemProc::find_file (path))
      return Kovo::JsonParser ();
    return parse_file<Kovo::JsonParser> (path);
  }

  // The whole file parsed as one JSON document; a missing or unreadable file
  // and malformed text fail as loading and parsing fail.
  static Kovo::JsonParser load_json (const Kovo::String<char> &path) { return parse_file<Kovo::JsonParser> (path); }

 private:
  static Kovo::String<char> setting_name () { return Kovo::String<char> (Kovo::Plain<char> ("setting.xml")); }

  // The file's top-level "_Morlane" element; unbound when it has none.
  static Kovo::XmlParser load_setting_element (const Kovo::String<char> &path) {
    static constexpr unsigned char MORLANE_ELEMENT[] = "_Morlane";
    const Kovo::XmlParser document = parse_file<Kovo::XmlParser> (path);
    return document.child (Kovo::String<unsigned char> (Kovo::Plain<unsigned char> (MORLANE_ELEMENT)));
  }

  // The whole file parsed. Loading names the file when it fails; a document
  // that does not parse is named here, with the parser's reason ("not valid
  // JSON (at byte 40)"). The failure text stays the check's own.
  template <class PARSER>
  static PARSER parse_file (const Kovo::String<char> &path) {
    const Kovo::Buffer<unsigned char, Kovo::ARGC<-2>> data = Kovo::FileSystemProc::load_file (path);
    try {
      return PARSER (byte_view (data));
    } catch (const Kovo::Exception &e) {
      if (e.path () != nullptr || e.reason () == nullptr)
        throw;
      e.with_file (Kovo::PlatformFile::native_path (path), e.reason ()).raise ();
    }
  }

  // An empty file gives the empty view, which no parser accepts as a document.
  static Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> byte_view (const Kovo::Buffer<unsigned char, Kovo::ARGC<-2>> &data) {
    if (data.size () == 0)
      return Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> ();
    return Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (Kovo::ARGVP0, &data.self (), data.size ());
  }
};

}  // namespace Pavix
