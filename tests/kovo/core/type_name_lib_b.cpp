// Module b of the registry key check.
#include "type_name_fixture.h"

TYPE_NAME_EXPORT __int64 type_name_lib_b_key (__int64 which, char *out, __int64 room) {
  return kovo_fixture::copy_key (which, out, room);
}
