#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Only what is missing is installed; a machine that has everything is left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-utils midicsv fusefat dosfstools
  xvfb xauth x11-apps imagemagick xdotool xclip
)
# Further packages that the caller names: the tests' own outside readers.
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# How long to wait for another install (updates at boot, a second apt at once) to let go
# of the package manager's locks.
lock_wait_seconds=${STAFFWRIGHT_APT_LOCK_WAIT:-600}

# Runs apt-get; while another install holds a lock, says so and tries again, up to the
# wait above. Any other failure ends the set-up at once.
apt_get() {
  local waited=0 log
  log=$(mktemp)
  while true; do
    if "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=60 "$@" 2>"$log"; then
      cat "$log" >&2
      rm -f "$log"
      return 0
    fi
    cat "$log" >&2
    if ! grep -qiE 'could not get lock|unable to acquire the dpkg frontend lock|unable to lock' "$log" ||
       [ "$waited" -ge "$lock_wait_seconds" ]; then
      rm -f "$log"
      return 1
    fi
    echo "Waiting for the package manager: another install holds its lock (${waited}s of ${lock_wait_seconds}s)..." >&2
    sleep 10
    waited=$((waited + 10))
  done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
