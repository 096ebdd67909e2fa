#pragma once
// The settings every process reads from the merged "setting.xml": its own
// element, found by a path below "_Morlane" ("FinalFreeSpaceProcess", or
// "SkyboxProcess" then "SKYBOX_V12"), and a record filled from a table of
// fields. A keyed field is read from the child element named by its key and
// falls back to its default on its own; a fixed field is set to its value and
// never read, so a key of its name in the file changes nothing. Fields are
// set in table order, each one adjusted right after it is read where the
// table says so (the thread count, lowered to what the machine has).

#include <string_view>
#include <tuple>
#include <type_traits>

#include "kovo/array/string.h"
#include "kovo/core/tags.h"
#include "kovo/math/math_proc.h"
#include "kovo/runtime/runtime_proc.h"
#include "kovo/serialization/xml_parser.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/byte_text.h"

namespace Pavix {

// The element at path below "_Morlane" of the merged settings of the working
// folder; a handle that does not exist when any element on the path is
// missing, and every lookup below such a handle gives one that does not exist either.
template <class... NAME>
inline Kovo::XmlParser compute_setting_element (const Kovo::String<char> &working_path, const NAME &...path) {
  const Kovo::XmlParser document = ConsistencyProc::load_Morlane_setting_xml (working_path);
  Kovo::XmlParser ret = document.child (byte_text ("_Morlane"));
  ((ret = ret.child (byte_text (path))), ...);
  return ret;
}

// The single attribute of the child element named key, or def when the
// element is missing, is not a value element or its text does not convert.
template <class T>
inline T read_setting_value (const Kovo::XmlParser &element, std::string_view key, const T &def) {
  return element.child (byte_text (key)).value (def);
}

// The thread count of every worker pool: the value read, lowered to the
// hardware thread count. No lower bound: a value below 1 is left for the
// pools to refuse.
inline __int64 lower_to_hardware_threads (const __int64 &count) {
  return Kovo::_MIN_ (count, __int64 (Kovo::RuntimeProc::thread_concurrency ()));
}

// One field of a settings record: its member, its key (empty for a fixed
// field), its default or fixed value, and what is done to it right after it
// is read (nothing when null).
template <class RECORD, class VALUE>
struct SettingField {
  VALUE RECORD::*mMember;
  std::string_view mKey;
  VALUE mValue;
  VALUE (*mAdjust) (const VALUE &);
};

template <class RECORD, class VALUE>
constexpr SettingField<RECORD, VALUE> keyed_setting (VALUE RECORD::*member, std::string_view key,
                                                     const std::type_identity_t<VALUE> &def,
                                                     VALUE (*adjust) (const VALUE &) = nullptr) {
  return {member, key, def, adjust};
}

template <class RECORD, class VALUE>
constexpr SettingField<RECORD, VALUE> fixed_setting (VALUE RECORD::*member, const std::type_identity_t<VALUE> &value) {
  return {member, {}, value, nullptr};
}

template <class RECORD, class VALUE>
inline void read_setting_field (RECORD &record, const Kovo::XmlParser &element,
                                const SettingField<RECORD, VALUE> &field) {
  VALUE value = field.mKey.empty () ? field.mValue : read_setting_value (element, field.mKey, field.mValue);
  if (field.mAdjust != nullptr)
    value = field.mAdjust (value);
  record.*field.mMember = value;
}

// The record read from element, every field in table order; the record
// starts with every field zero.
template <class RECORD, class... VALUE>
inline RECORD read_setting_record (const Kovo::XmlParser &element,
                                   const std::tuple<SettingField<RECORD, VALUE>...> &table) {
  RECORD ret {};
  std::apply ([&ret, &element] (const auto &...field) { (read_setting_field (ret, element, field), ...); }, table);
  return ret;
}

// Every field at its default or fixed value, before any adjustment.
template <class RECORD, class... VALUE>
inline RECORD default_setting_record (const std::tuple<SettingField<RECORD, VALUE>...> &table) {
  RECORD ret {};
  std::apply ([&ret] (const auto &...field) { ((ret.*field.mMember = field.mValue), ...); }, table);
  return ret;
}

}  // namespace Pavix
