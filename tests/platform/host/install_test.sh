#!/usr/bin/env bash
# `cmake --install` puts the host and the libraries it loads where they run
# together: installed into a scratch prefix and moved elsewhere, pavix still
# runs, with no search path into the build folder (only paths relative to
# the file itself) and nothing taken from LD_LIBRARY_PATH.
#   install_test.sh <cmake> <readelf> <build-folder> <version>
set -euo pipefail
cmake=$1 readelf=$2 build=$3 version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$work/installed" > /dev/null
mv "$work/installed" "$work/moved"
prefix=$work/moved

while IFS= read -r file; do
  "$readelf" -h "$file" > /dev/null 2>&1 || continue
  paths=$("$readelf" -d "$file" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
  IFS=: read -ra entries <<< "$paths"
  for entry in "${entries[@]}"; do
    case "$entry" in
      '$ORIGIN'|'$ORIGIN/'*) ;;
      *) fail "${file#"$prefix"/} searches $entry" ;;
    esac
  done
done < <(find "$prefix" -type f)

out=$(env -u LD_LIBRARY_PATH "$prefix/bin/pavix" --version) || fail "pavix --version failed"
[ "$(head -n 1 <<< "$out")" = "pavix $version" ] || fail "pavix --version printed: $out"
grep -q "^libPavix_Skybox.so $version, built " <<< "$out" || fail "pavix --version printed: $out"
# Read whole before it is searched: grep -q stops at its first match, and
# under pipefail the cut-off ldd would fail the test.
loaded=$(env -u LD_LIBRARY_PATH ldd "$prefix/bin/pavix")
for library in libPavix_Skybox.so libPavix_Runtime.so; do
  grep -q "$library => $prefix/" <<< "$loaded" ||
    fail "$library is not loaded from the prefix: $(grep "$library" <<< "$loaded")"
done

[ "$failures" = 0 ] && echo "cmake --install: all checks passed"
exit $((failures > 0))
