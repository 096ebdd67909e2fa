#!/usr/bin/env bash
# scripts/demo over a copy of the scripts in a scratch tree, with stand-ins
# for every program it calls: its argument checks come before anything is
# installed, built or removed; a relative folder is taken from where it is
# called; and no file of the tree is written.
#   demo_args_test.sh <source-root>
set -euo pipefail
source_root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The scratch tree: the two scripts, a tracked file, and build/ holding a
# generator and a host that only record how they were called.
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/docs" "$tree/build/tools" "$tree/build/platform/host" "$work/bin" "$work/caller"
cp "$source_root/scripts/demo" "$source_root/scripts/install-deps" "$tree/scripts/"
echo tracked > "$tree/docs/cover.png"
cat > "$tree/build/tools/pavix_sample_project" <<EOF
#!/bin/sh
mkdir -p "\$1/caches" && touch "\$1/caches/split_data.json"
echo "generator \$*" >> "$work/calls"
EOF
cat > "$tree/build/platform/host/pavix" <<EOF
#!/bin/sh
echo "pavix \$*" >> "$work/calls"
EOF
# Installing and building only leave a note: every package counts as there.
for tool in cmake apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\n' "$tool" "$work" > "$work/bin/$tool"
done
printf '#!/bin/sh\necho "install ok installed"\n' > "$work/bin/dpkg-query"
chmod +x "$work/bin/"* "$tree/build/tools/pavix_sample_project" "$tree/build/platform/host/pavix"
export PATH="$work/bin:$PATH"

# An earlier sample project that a run would replace, with a marker in it.
sample_project() {
  rm -rf "$1"
  mkdir -p "$1/caches"
  touch "$1/caches/split_data.json" "$1/marker"
}

# Runs the demo from the caller's folder; its status, output and calls.
demo() {
  rm -f "$work/calls"
  status=0
  (cd "$work/caller" && "$tree/scripts/demo" "$@") > "$work/out" 2> "$work/err" || status=$?
}

# Refusals and help: the status, and nothing called, the sample project kept.
# The second project goes beside the first, <folder>-easy, and is checked as
# strictly: a folder whose -easy holds other files, or is a file, is refused.
keep=$work/keep
mkdir -p "$work/other" "$work/caller/rel" "$work/plain-easy"
echo note > "$work/other/note"
echo note > "$work/file"
echo note > "$work/plain-easy/note"
echo note > "$work/lone-easy"
while IFS='|' read -r want args; do
  sample_project "$keep"
  eval "set -- $args"
  demo "$@"
  [ "$status" = "$want" ] || fail "demo $args: status $status, not $want; $(cat "$work/err")"
  [ ! -e "$work/calls" ] || fail "demo $args reached $(cat "$work/calls")"
  [ -e "$keep/marker" ] || fail "demo $args removed the sample project"
  if [ "$want" = 2 ]; then
    grep -q "^scripts/demo: " "$work/err" || fail "demo $args gave no reason: $(cat "$work/err")"
  else
    grep -q "^usage: scripts/demo" "$work/out" || fail "demo $args printed no usage"
  fi
done <<EOF
0|--help
0|-h
0|"$keep" --points 5 --help
2|--bogus
2|"$keep" --bogus
2|"$keep" --points
2|"$keep" --points abc
2|"$keep" --points 0
2|"$keep" --points -5
2|"$keep" --points 10000001
2|"$keep" --points 1e6
2|"$keep" "$work/other"
2|"$work/other"
2|"$work/file"
2|/
2|"$tree"
2|"$tree/scripts/.."
2|"$work/plain"
2|"$work/lone"
EOF
[ -e "$work/other/note" ] || fail "a folder of other files lost its file"
[ -e "$work/plain-easy/note" ] || fail "an -easy folder of other files lost its file"
[ "$(cat "$work/lone-easy")" = note ] || fail "an -easy file was written"
[ ! -e "$work/plain" ] && [ ! -e "$work/lone" ] || fail "a refused run made its folder"

# The calls given were made, each once and in this order.
calls_in_order() {
  previous=0
  for call in "$@"; do
    if [ "$(grep -cxF -- "$call" "$work/calls")" != 1 ]; then
      fail "not called once: $call; calls: $(cat "$work/calls")"
      continue
    fi
    line=$(grep -nxF -- "$call" "$work/calls" | cut -d: -f1)
    [ "$line" -gt "$previous" ] || fail "out of order: $call; calls: $(cat "$work/calls")"
    previous=$line
  done
}

# A relative folder lies below the caller's folder, "." and trailing '/'
# folded; an earlier sample project there is replaced, and so is one at its
# -easy beside it.
sample_project "$work/caller/rel/sample"
sample_project "$work/caller/rel/sample-easy"
demo rel/./sample/ --points 1000
[ "$status" = 0 ] || fail "demo rel/./sample/: status $status; $(cat "$work/err")"
grep -qx "generator $work/caller/rel/sample --points 1000" "$work/calls" || fail "generator called as: $(cat "$work/calls")"
grep -qx "pavix FinalFreeSpace $work/caller/rel/sample" "$work/calls" || fail "host called as: $(cat "$work/calls")"
grep -qx "pavix Skybox $work/caller/rel/sample" "$work/calls" || fail "host called as: $(cat "$work/calls")"
grep -qx "pavix ImageROI18 $work/caller/rel/sample" "$work/calls" || fail "host called as: $(cat "$work/calls")"
[ ! -e "$work/caller/rel/sample/marker" ] || fail "the earlier sample project was not replaced"
[ ! -e "$work/caller/rel/sample-easy/marker" ] || fail "the earlier -easy project was not replaced"
# The repair runs between FinalFreeSpace and Skybox, which reads the
# panoramas it wrote; the -easy project is written and run after the first,
# and EasyFreeSpace runs on it alone.
calls_in_order "generator $work/caller/rel/sample --points 1000" "pavix FinalFreeSpace $work/caller/rel/sample" \
  "pavix ImageROI18 $work/caller/rel/sample" "pavix Skybox $work/caller/rel/sample" "generator $work/caller/rel/sample-easy --points 1000" \
  "pavix EasyFreeSpace $work/caller/rel/sample-easy"
[ "$(grep -c "^pavix EasyFreeSpace" "$work/calls")" = 1 ] || fail "EasyFreeSpace runs: $(cat "$work/calls")"
[ "$(grep -c "^pavix ImageROI18" "$work/calls")" = 1 ] || fail "ImageROI18 runs: $(cat "$work/calls")"

# Without a folder the project goes to demo/sample in the tree, and the
# second one to demo/sample-easy, with a small cloud whatever the first has.
demo
grep -qx "generator $tree/demo/sample" "$work/calls" || fail "default folder: $(cat "$work/calls")"
calls_in_order "generator $tree/demo/sample" "generator $tree/demo/sample-easy --points 1000" \
  "pavix EasyFreeSpace $tree/demo/sample-easy"

# No run writes a tracked file.
[ "$(cat "$tree/docs/cover.png")" = tracked ] || fail "docs/cover.png was written"
[ "$(find "$tree/docs" -type f | wc -l)" = 1 ] || fail "docs/ got new files"

[ "$failures" = 0 ] && echo "scripts/demo: all checks passed"
exit $((failures > 0))
