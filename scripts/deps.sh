# Installs, from Debian's packages, whatever the build and the tests need and this machine lacks.
# Sourced by run.sh and test.sh.
dunvik_packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev xvfb xauth python3
  xdg-utils shared-mime-info libglib2.0-bin desktop-file-utils qt6-svg-dev appstream ccache
  libsquish-dev libpng-dev libxtst6 libimagequant-dev libstb-dev libxxhash-dev xxhash
)

# Another program (a desktop's updater) holds the package lock: /proc/locks names the inode of
# each file a process has locked.
package_lock_held() {
  local lock inode
  for lock in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock; do
    inode=$(stat -c %i "$lock" 2>/dev/null) || continue
    grep -q ":$inode " /proc/locks && return 0
  done
  return 1
}

# Waits, saying so, while another program installs packages: five minutes at most, then apt says
# who holds the lock.
wait_for_package_lock() {
  local waited=0
  package_lock_held || return 0
  echo "Un autre programme installe des paquets : attente de la fin de son travail (5 minutes au plus)..."
  while package_lock_held && [ "$waited" -lt 300 ]; do
    sleep 2
    waited=$((waited + 2))
  done
}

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
  # apt itself waits for a lock taken between the look and its own start.
  local wait_option=(-o DPkg::Lock::Timeout=60)
  wait_for_package_lock
  "${sudo[@]}" apt-get "${wait_option[@]}" update -q
  wait_for_package_lock
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait_option[@]}" install -y -q --no-install-recommends "${missing[@]}"
}
