#!/usr/bin/env bash
# Installs the Debian 12 packages Velquin needs, and only those still missing.
#   install-deps.sh run    what building and running the app needs
#   install-deps.sh test   that plus the test and benchmark tools (GoogleTest, Xvfb, tmux, an SSH server, ...)
set -euo pipefail

run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qcoro-qt6-dev qt6-multimedia-dev
  libicu-dev
  libxcb1-dev libxcb-xinput-dev libxcb-xkb-dev libxcb-keysyms1-dev libxcb-randr0-dev
  fonts-dejavu-core
)

# Only the test command installs these: openssh-server, for one, starts an SSH server when installed.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libsimdjson-dev
  xvfb xdotool xauth openbox xterm x11-xserver-utils
  xscreensaver xscreensaver-data
  tmux openssh-client openssh-server socat dbus
  clang-format python3
  nodejs
)

# The real coding agents the tests run offline (tests/agents, pinned with their lockfile and a Node
# runtime of their own that every agent's engines accept: pi needs a much newer Node than Debian's).
# Installed with npm ci into the build tree, never globally, and again only when the lockfile
# changes; the app never uses them.
install_test_agents() {
  local root destination stamp
  root="$(cd "$(dirname "$0")/.." && pwd)"
  destination="${VELQUIN_TEST_AGENTS_DIR:-$root/build/agents}"
  stamp="$(sha256sum "$root/tests/agents/package-lock.json" | cut -d' ' -f1)"
  if [ -f "$destination/.installed" ] && [ "$(cat "$destination/.installed")" = "$stamp" ]; then
    return
  fi
  echo "Installing the test agents into $destination"
  mkdir -p "$destination"
  cp "$root/tests/agents/package.json" "$root/tests/agents/package-lock.json" "$destination/"
  rm -f "$destination/.installed"
  # No install scripts but two: Claude's and OpenCode's only link their native binary into place
  # from the platform package that npm already unpacked.
  (cd "$destination" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error &&
    npm rebuild --no-audit --no-fund --loglevel=error @anthropic-ai/claude-code opencode-ai)
  echo "$stamp" > "$destination/.installed"
}

mode="${1:-}"
case "$mode" in
  run) packages=("${run_packages[@]}") ;;
  test)
    packages=("${run_packages[@]}" "${test_packages[@]}")
    # Debian's nodejs comes without npm; NodeSource's brings its own.
    if ! command -v npm >/dev/null 2>&1; then
      packages+=(npm)
    fi
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$mode" = test ]; then
  install_test_agents
fi
