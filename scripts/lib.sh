# Shared by the developer and CI scripts: package installation and the build.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

# install_packages: the packages of scripts/packages.txt that are missing.
install_packages() {
  local missing=()
  local pkg
  while read -r pkg; do
    case "$pkg" in ''|'#'*) continue ;; esac
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done < "$ROOT/scripts/packages.txt"
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# build DIR [cmake options...]: configures DIR and builds every program, or only the targets named in
# BUILD_TARGETS (separated by spaces). With FAIL_ON_WARNINGS=1 (CI) a compiler or linker warning fails the
# build after it ends (the compile cache repeats the warnings of the units it serves); a developer's build
# only shows them.
build() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
  local targets=()
  [ -n "${BUILD_TARGETS:-}" ] && read -r -a targets <<<"$BUILD_TARGETS" && targets=(--target "${targets[@]}")
  if [ "${FAIL_ON_WARNINGS:-0}" != 1 ]; then
    cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
    return
  fi
  local log="$dir/build-output.log" status=0
  cmake --build "$dir" -j "$(nproc)" "${targets[@]}" 2>&1 | tee "$log" || status=$?
  [ "$status" -eq 0 ] || return "$status"
  if grep -q 'warning:' "$log"; then
    echo "The build of $dir warned (the build stays warning-free):" >&2
    grep 'warning:' "$log" >&2
    return 1
  fi
}
