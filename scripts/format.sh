#!/usr/bin/env bash
# Formats the project's C++ (src/, tests/, bench/, tools/) with clang-format
# 14 and the .clang-format at the top of the tree. Another version of
# clang-format formats some lines differently, so only 14 is used.
#   bash scripts/format.sh           format every file in place
#   bash scripts/format.sh --check   change nothing; list the files that are
#                                    not formatted and exit 1 if there are any
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: format.sh [--check]" >&2; exit 2 ;;
esac

tool=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null 2>&1 &&
     "$candidate" --version | grep -q 'version 14\.'; then
    tool="$candidate"; break
  fi
done
if [ -z "$tool" ]; then
  echo "format.sh: clang-format 14 not found (bash scripts/install-deps.sh tests installs it)" >&2
  exit 2
fi

# The project's own files, tracked or new, never the build folders.
files=()
while IFS= read -r f; do
  [ -f "$f" ] && files+=("$f")
done < <(git ls-files --cached --others --exclude-standard -- src tests bench tools |
         grep -E '\.(cc|h|cpp|hpp)$' | sort -u)
[ ${#files[@]} -gt 0 ] || { echo "format.sh: no C++ files found" >&2; exit 2; }

if [ "$check" -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" "$tool" -i --style=file
  exit 0
fi

mapfile -t unformatted < <(
  printf '%s\0' "${files[@]}" |
    xargs -0 -n 1 -P "$(nproc)" sh -c '"$0" --dry-run -Werror --style=file "$1" >/dev/null 2>&1 || echo "$1"' "$tool" |
    sort)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "not formatted (bash scripts/format.sh formats them):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "${#files[@]} C++ files formatted"
