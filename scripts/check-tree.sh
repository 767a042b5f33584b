#!/usr/bin/env bash
# Checks that the source tree can be built on any machine: no committed
# symbolic link may point outside the tree (an absolute target, or a relative
# one that climbs above the tree's root), since such a link works only on the
# machine that made it. Prints one line for each such link and exits 1;
# prints nothing and exits 0 on a sound tree. Usage: check-tree.sh [ROOT]
set -euo pipefail
ROOT=$(cd "${1:-$(dirname "$0")/..}" && pwd -P)
cd "$ROOT"

# The committed links (mode 120000) with their target texts; outside a git
# checkout every link of the tree but the build folders and .deps counts.
list_links() {
  if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1 &&
     [ "$(git -C "$ROOT" rev-parse --show-toplevel)" = "$ROOT" ]; then
    git ls-files -s -z | while IFS= read -r -d '' entry; do
      local meta=${entry%%$'\t'*} path=${entry#*$'\t'}
      local mode=${meta%% *} blob
      [ "$mode" = 120000 ] || continue
      blob=$(echo "$meta" | cut -d' ' -f2)
      printf '%s\t%s\n' "$path" "$(git cat-file blob "$blob")"
    done
  else
    find . \( -path ./.git -o -path './build*' -o -path ./.deps \) -prune -o -type l -print |
      while IFS= read -r path; do printf '%s\t%s\n' "${path#./}" "$(readlink "$path")"; done
  fi
}

bad=0
while IFS=$'\t' read -r path target; do
  [ -n "$path" ] || continue
  case "$target" in
    /*) outside=yes ;;
    *)
      resolved=$(realpath -m -s "$ROOT/$(dirname "$path")/$target")
      case "$resolved/" in
        "$ROOT"/*) outside=no ;;
        *) outside=yes ;;
      esac
      ;;
  esac
  if [ "$outside" = yes ]; then
    echo "check-tree: the committed link '$path' points outside the source tree (-> $target); remove it from the index (git rm --cached '$path')" >&2
    bad=1
  fi
done < <(list_links)
exit "$bad"
