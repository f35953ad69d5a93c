# Sourced by ./test.sh and ./demo.sh: makes sure the Debian packages a task
# needs are installed. As root it installs what is missing with apt-get;
# otherwise it prints the exact command and fails. Quick when all is there.

deps_build=(g++ cmake make pkg-config libx11-dev libxext-dev libxxf86dga-dev libxxf86vm-dev
  libopenmpt-dev libsdl2-dev)
deps_demo=(xvfb x11-apps x11-utils imagemagick sox xdotool)
deps_test=(libgtest-dev libbenchmark-dev clang-format xvfb xdotool faketime x11-apps x11-utils
  imagemagick sox xmp libxmp-dev tigervnc-standalone-server xserver-xorg-core
  xserver-xorg-video-dummy util-linux qemu-system-x86 debootstrap cpio openbox wmctrl weston
  xwayland)

# deps_ensure PACKAGE...
deps_ensure() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # Sort out duplicates between the lists.
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null >/dev/null
}
