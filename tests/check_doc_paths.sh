#!/usr/bin/env bash
# What the documents point to is there: every path of the tree in backticks (its first word, as
# in `script/web --test`; `a/b.{hpp,cpp}` for both files, `*` in a pattern) names a file or
# folder, and every Markdown link to a file of the tree names one, with its `#anchor` a heading
# of that file. Paths in build folders and npm's `node_modules`, placeholders (`<folder>`) and
# web addresses are not checked.
# Usage: check_doc_paths.sh SOURCE_DIR DOCUMENT...
set -uo pipefail
cd "$1" || exit 1
shift
shopt -s nullglob

# The anchor GitHub gives a heading: lower case, punctuation but hyphens and underscores
# dropped, blanks as hyphens.
anchors_of() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr '[:upper:]' '[:lower:]' |
    sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

failures=()
for document in "$@"; do
  folder=$(dirname "$document")
  # Paths in backticks, from the tree's own folders (the backticks are no expansion).
  # shellcheck disable=SC2016
  while IFS= read -r token; do
    word=${token%% *}
    [[ $word == *'<'* || $word == */node_modules* ]] && continue
    if [[ $word =~ ^(.*)\{([^}]*)\}(.*)$ ]]; then
      IFS=, read -ra endings <<<"${BASH_REMATCH[2]}"
      paths=()
      for ending in "${endings[@]}"; do paths+=("${BASH_REMATCH[1]}$ending${BASH_REMATCH[3]}"); done
    else
      paths=("$word")
    fi
    for path in "${paths[@]}"; do
      # shellcheck disable=SC2206
      matches=($path)
      [ ${#matches[@]} -gt 0 ] && [ -e "${matches[0]}" ] || failures+=("$document: \`$token\`: no $path")
    done
  done < <(grep -o '`[^`]*`' "$document" | tr -d '`' |
    grep -E '^(src|tests|script|bench|fuzz|web|man|packaging|cmake|\.ci)/' | sort -u)

  # Markdown links to files of the tree, with or without an anchor; an anchor alone is this file.
  while IFS= read -r target; do
    [[ $target =~ ^[a-z]+: ]] && continue
    file=${target%%#*}
    anchor=
    [[ $target == *'#'* ]] && anchor=${target#*#}
    if [ -z "$file" ]; then
      file=$document
    else
      file=$folder/$file
    fi
    if [ ! -e "$file" ]; then
      failures+=("$document: link ($target): no $file")
    elif [ -n "$anchor" ] && ! anchors_of "$file" | grep -qxF -- "$anchor"; then
      failures+=("$document: link ($target): no heading \"$anchor\" in $file")
    fi
  done < <(grep -o '\](\([^)]*\))' "$document" | sed 's/^](\(.*\))$/\1/' | sort -u)
done

if [ ${#failures[@]} -gt 0 ]; then
  echo "FAIL: the documents point to what is not there:" >&2
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi
