/*
 * Turns the parsed sweep locations into a table whose row i is element i, then derives from that
 * table a bit set indexed by the same rows. A row that breaks a rule fails its check, so no partly
 * filled table is returned.
 */
#include "pavix_skybox/skybox/skybox_input.h"

#include "kovo/array/set.h"
#include "kovo/core/dynamic_assert.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/byte_text.h"

namespace Pavix {
namespace SkyboxProcess {
namespace Private {

using Kovo::LENGTH;

PANORAMA_TABLE compute_read_panorama (const Kovo::JsonParser &document) {
  const Kovo::Array<Kovo::JsonParser, Kovo::ARGC<-2>> locations =
      document.child (byte_text ("sweepLocations")).child_array ();
  const LENGTH count = locations.size ();
  // The table and the four numbers are named for their failure texts.
  PANORAMA_TABLE mPanorama (count);
  // Holds the uuids of the rows already read, so a repeat is found by one lookup instead of a scan
  // of the table.
  Kovo::Set<Kovo::String<char>> uuids (count);
  for (LENGTH i = 0; i < count; i++) {
    const Kovo::JsonParser &location = locations[i];
    mPanorama[i].mName = location.child (byte_text ("uuid")).value (Kovo::String<char> ());
    dynamic_assert (!mPanorama[i].mName.empty ());
    dynamic_assert (ConsistencyProc::is_path_name (mPanorama[i].mName));
    // The lookup must come before the add, or every uuid would find itself.
    dynamic_assert (uuids.find (mPanorama[i].mName) == Kovo::VAR_NONE);
    uuids.add (mPanorama[i].mName);
    const __int64 r2x = location.child (byte_text ("group")).value (__int64 (0));
    dynamic_assert (r2x >= 0);
    const __int64 r3x = location.child (byte_text ("subgroup")).value (__int64 (0));
    dynamic_assert (r3x >= 0);
    mPanorama[i].mGroup = r2x;
    mPanorama[i].mSubgroup = r3x;
    const __int64 r4x = location.child (byte_text ("device")).value (__int64 (0));
    dynamic_assert (r4x >= 0);
    const __int64 r5x = location.child (byte_text ("subdevice")).value (__int64 (0));
    dynamic_assert (r5x >= 0);
    mPanorama[i].mDevice = r4x;
    mPanorama[i].mSubdevice = r5x;
  }
  return mPanorama;
}

Kovo::BitSet<> compute_panorama_main_device (const PANORAMA_TABLE &panorama) {
  // One bit per row, and only matching rows are written: sub-devices 0, 1, 0 set bits 0 and 2. A
  // location without "subdevice" was read as 0, so it counts as main device.
  Kovo::BitSet<> ret (panorama.length ());
  for (LENGTH i = 0; i < panorama.length (); i++)
    if (panorama[i].mSubdevice == 0)
      ret.get (i) = true;
  return ret;
}

}  // namespace Private
}  // namespace SkyboxProcess
}  // namespace Pavix
