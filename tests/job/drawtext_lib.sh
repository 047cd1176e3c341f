# Shared by the clip-making scripts (sourced, never run): the drawtext filter of one timed text.
# Needs $texts, a folder for the text files the filters read.

# A drawtext filter for one text shown from $2 (inclusive) to $3 (exclusive) seconds; the rest of the
# arguments are drawtext options. The text goes through a file, so that no character needs escaping.
shown() {
  local text=$1 from=$2 to=$3
  shift 3
  local file opts
  file=$(mktemp "$texts/XXXXXX")
  printf '%s' "$text" > "$file"
  opts=$(IFS=:; echo "$*")
  printf "drawtext=textfile=%s:expansion=none:%s:enable='gte(t,%s)*lt(t,%s)'" "$file" "$opts" "$from" "$to"
}
