# Installs, from Debian's packages, whatever the build and the tests need and this machine lacks.
# Sourced by run.sh and test.sh.
dunvik_packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev xvfb xauth python3
  xdg-utils shared-mime-info libglib2.0-bin desktop-file-utils qt6-svg-dev appstream ccache
  libsquish-dev libpng-dev
)

ensure_deps() {
  local missing=()
  local package
  for package in "${dunvik_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installation des paquets manquants : ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}
