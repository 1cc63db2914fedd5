# Installs the Debian packages the build and the tests need, when missing.
# Sourced by scripts/run and scripts/test.
orvane_install_deps() {
  local wanted=(build-essential cmake ninja-build ccache pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev libgtk-3-dev libx11-dev libxext-dev libasound2-dev
    xvfb xauth xdotool arj lua5.4 libosmesa6-dev clang libclang-rt-14-dev python3 "$@")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# A checkout in another folder (a fresh clone, a second work tree) reuses
# what the compiler cache holds: ccache hashes paths relative to the
# checkout and leaves the build folder's own path out. Only the debugging
# information's folder then names the checkout that compiled first.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
