#pragma once
// The fuzz targets walk every node of a parsed document, and the parsers
// offer no way to list an object's members. An explicit instantiation may
// name a private member, so this template hands out a pointer to one field;
// the targets only read through it.

namespace kovo_fuzz {

// TAG declares `friend typename TAG::TYPE member_of (TAG);`, which this defines.
template <class TAG, typename TAG::TYPE MEMBER>
struct PrivateMember {
  friend typename TAG::TYPE member_of (TAG) { return MEMBER; }
};

}  // namespace kovo_fuzz
