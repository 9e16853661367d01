# Shared by the scripts that make the docs pictures; sourced, with $script set to the
# script's name for its messages.

# require_tools "PACKAGES" TOOL...: each tool on the PATH, else a line naming the packages.
require_tools() {
  local packages=$1
  shift
  for tool in "$@"; do
    if ! command -v "$tool" > /dev/null; then
      echo "$script: $tool is missing: install $packages" >&2
      exit 1
    fi
  done
}

# output_dir DIR: the folder the pictures go into, made where missing, as an absolute path.
output_dir() {
  mkdir -p "$1"
  realpath "$1"
}
