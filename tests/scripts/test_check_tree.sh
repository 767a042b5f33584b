#!/usr/bin/env bash
# The tree check of the test command: a committed link that points outside
# the tree fails it with a line naming the link, wherever the link's target
# happens to exist; links inside the tree pass; .deps is never tracked,
# whatever kind of file it is.
set -uo pipefail
SOURCE=${VELMIRA_TEST_SOURCE:?}
CHECK=$SOURCE/scripts/check-tree.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A fresh repository with the given links committed (name=target ...).
make_tree() {
  local tree=$1; shift
  rm -rf "$tree"
  mkdir -p "$tree/sub/deeper" "$work/outside"
  echo data >"$tree/sub/file.txt"
  cp "$SOURCE/.gitignore" "$tree/.gitignore"
  git -C "$tree" init -q
  git -C "$tree" add -A
  # Committed on purpose, even where .gitignore would keep them out.
  for spec in "$@"; do
    ln -s "${spec#*=}" "$tree/${spec%%=*}"
    git -C "$tree" add -f "${spec%%=*}"
  done
  git -C "$tree" -c user.name=t -c user.email=t@t commit -qm tree
}

# name | links | expected exit | text the output must hold
cases=(
  "absolute link to an existing folder|.deps-copy=$work/outside|1|'.deps-copy' points outside"
  "absolute link into the tree itself|abs=$work/tree/sub/file.txt|1|'abs' points outside"
  "relative link climbing out|sub/up=../../outside|1|'sub/up' points outside"
  "climb hidden inside a path|sub/deeper/hidden=../file.txt/../../../outside|1|'sub/deeper/hidden' points outside"
  "relative links inside the tree|sub/in=file.txt sub/deeper/back=../file.txt top=sub|0|"
  "no link at all||0|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name links want text <<<"$row"
  # shellcheck disable=SC2086
  make_tree "$work/tree" $links
  out=$(bash "$CHECK" "$work/tree" 2>&1)
  got=$?
  if [ "$got" != "$want" ]; then fail "$name: exit $got, expected $want: $out"; continue; fi
  if [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; then fail "$name: output lacks \"$text\": $out"; continue; fi
  if [ "$want" = 0 ] && [ -n "$out" ]; then fail "$name: a sound tree printed: $out"; continue; fi
  passed=$((passed + 1))
done

# The test command runs the check before anything else: on a tree with such
# a link it stops at once, naming the link, before installing or building.
make_tree "$work/tree" ".deps=$work/outside"
mkdir -p "$work/tree/scripts"
cp "$SOURCE/scripts/test.sh" "$SOURCE/scripts/check-tree.sh" "$work/tree/scripts/"
printf '#!/bin/sh\necho INSTALL-RAN\n' >"$work/tree/scripts/install-deps.sh"
out=$(bash "$work/tree/scripts/test.sh" 2>&1)
got=$?
if [ "$got" = 0 ] || ! grep -qF "'.deps' points outside" <<<"$out" || grep -q INSTALL-RAN <<<"$out"; then
  fail "test command on a tree with an outside link: exit $got: $out"
else
  passed=$((passed + 1))
fi

# .deps is ignored as a folder, a file and a link, so none is ever committed.
for kind in folder file link; do
  make_tree "$work/tree"
  case $kind in
    folder) mkdir "$work/tree/.deps" && echo x >"$work/tree/.deps/x" ;;
    file) echo x >"$work/tree/.deps" ;;
    link) ln -s "$work/outside" "$work/tree/.deps" ;;
  esac
  if [ -n "$(git -C "$work/tree" status --porcelain --untracked-files=all -- .deps)" ]; then
    fail ".deps as a $kind is not ignored"
  else
    passed=$((passed + 1))
  fi
done

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
