#!/usr/bin/env bash
# Builds, once, what the fullscreen VM boots, into DIR (a cache kept between
# runs; each piece is rebuilt only when it is missing):
#   DIR/root.cpio  a root of this machine's Debian release with Xorg and its
#                  vesa driver, as one uncompressed newc cpio (booted as the
#                  initramfs)
#   DIR/root.pkgs  its release and the packages it was built with; another
#                  release or one more package rebuilds it
#   DIR/vmlinuz    a Debian kernel, DIR/evdev.ko its input event module
#   DIR/drm/       its DRM modules for bochs and virtio-gpu, and in
#                  DIR/drm/order their names in the order they load
# The root also gets the packages that hold the shared libraries of each
# PROGRAM given, so that the programs built here run there unchanged.
#
# Usage: build_root.sh DIR [PROGRAM...]
# Building needs root, debootstrap, cpio, apt-get, dpkg-deb, kmod (the packages come
# from the first mirror in this machine's apt configuration); a cache that is
# already complete needs none of them. Exits 3 when something must be built
# and this is not root. A failed build leaves only its log in DIR.
set -euo pipefail

dir=$1
shift
mkdir -p "$dir"

# need_root WHAT: building WHAT needs root.
need_root() {
    [ "$(id -u)" -eq 0 ] && return 0
    echo "build_root.sh: $1 is not cached in $dir, and building it needs root" >&2
    exit 3
}
# Work directories, removed whatever happens. debootstrap's target lies
# outside DIR: debootstrap refuses a path with a space.
work=()
trap 'rm -rf "${work[@]}" "$dir/root.cpio.tmp" "$dir/vmlinuz.tmp" "$dir/evdev.ko.tmp" "$dir/drm.tmp"' EXIT

. "$(dirname "$0")/../e2e/apt_mirror.sh"

packages=(kmod xserver-xorg-core xserver-xorg-video-vesa xserver-xorg-input-evdev x11-utils
    xkb-data x11-xkb-utils libxxf86dga1 libxxf86vm1 libxext6 faketime)
# The packages that hold the programs' libraries, found with one dpkg query:
# each library under its path as given, resolved, and with /usr added or
# taken away (merged /usr: dpkg knows only one of them).
declare -A owner
libs=()
for prog in "$@"; do
    mapfile -t -O "${#libs[@]}" libs < <(ldd "$prog" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }')
done
candidates() { printf '%s\n' "$1" "$(readlink -f "$1")" "/usr$1" "${1#/usr}"; }
if [ ${#libs[@]} -gt 0 ]; then
    while read -r pkg path; do
        owner[$path]=${pkg%%:*}
    done < <(for lib in "${libs[@]}"; do candidates "$lib"; done | sort -u |
        xargs dpkg-query -S 2>/dev/null | sed 's/^\([^ ]*\): /\1 /')
fi
for lib in "${libs[@]}"; do
    pkg=
    while read -r c; do
        [ -n "${owner[$c]:-}" ] && {
            pkg=${owner[$c]}
            break
        }
    done < <(candidates "$lib")
    [ -n "$pkg" ] || {
        echo "build_root.sh: no package holds $lib" >&2
        exit 1
    }
    packages+=("$pkg")
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)
# The machine's own release: the programs' library packages are named as
# in it.
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || {
    echo "build_root.sh: no VERSION_CODENAME in /etc/os-release" >&2
    exit 1
}
wanted=$(printf '%s\n' "release=$release" "${packages[@]}")

# Rebuilt when a package is wanted that the cached root was not built with.
if [ ! -s "$dir/root.cpio" ] ||
    [ -n "$(comm -23 <(printf '%s\n' "$wanted") <(sort -u "$dir/root.pkgs" 2>/dev/null))" ]; then
    need_root "the root file system"
    mirror=$(apt_mirror) || {
        echo "build_root.sh: no deb mirror in the apt configuration" >&2
        exit 1
    }
    echo "build_root.sh: debootstrap $release with: ${packages[*]}"
    root=$(mktemp -d /var/tmp/kelvra-vm-root.XXXXXX)
    work+=("$root")
    chmod 755 "$root" # it becomes the VM's /
    rm -f "$dir/root.cpio"
    debootstrap --variant=minbase --include="$(tr ' ' , <<<"${packages[*]}")" \
        "$release" "$root" "$mirror" </dev/null >"$dir/debootstrap.log" 2>&1 || {
        tail -n 30 "$dir/debootstrap.log" >&2
        exit 1
    }
    # What a booted test never reads: smaller cpio, faster boot.
    rm -rf "$root"/usr/share/{doc,man,info,locale} "$root"/var/cache/apt/archives/*.deb \
        "$root"/var/lib/apt/lists/*
    (cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) >"$dir/root.cpio.tmp"
    mv "$dir/root.cpio.tmp" "$dir/root.cpio"
    printf '%s\n' "$wanted" >"$dir/root.pkgs"
    rm -rf "$root"
fi

if [ ! -s "$dir/vmlinuz" ] || [ ! -s "$dir/evdev.ko" ] || [ ! -s "$dir/drm/order" ]; then
    need_root "the kernel"
    # The real kernel package behind the metapackage.
    kpkg=$(apt-cache depends linux-image-amd64 2>/dev/null |
        awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }')
    if [ -z "$kpkg" ]; then
        apt-get update -q >/dev/null
        kpkg=$(apt-cache depends linux-image-amd64 |
            awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }')
    fi
    [ -n "$kpkg" ] || {
        echo "build_root.sh: no kernel package found" >&2
        exit 1
    }
    echo "build_root.sh: kernel from $kpkg"
    ktmp=$(mktemp -d "$dir/kernel.XXXXXX")
    work+=("$ktmp")
    chmod 755 "$ktmp" # apt's download sandbox user writes here
    (cd "$ktmp" && apt-get download -q "$kpkg" >/dev/null 2>&1) || {
        rm -rf "$ktmp"
        echo "build_root.sh: apt-get download $kpkg failed" >&2
        exit 1
    }
    dpkg-deb -x "$ktmp"/*.deb "$ktmp/x"
    cp "$ktmp"/x/boot/vmlinuz-* "$dir/vmlinuz.tmp"
    ko=$(find "$ktmp/x" -name 'evdev.ko*' | head -n1)
    case $ko in
    *.xz) xz -dc "$ko" >"$dir/evdev.ko.tmp" ;;
    *.zst) zstd -dcq "$ko" >"$dir/evdev.ko.tmp" ;;
    *) cp "$ko" "$dir/evdev.ko.tmp" ;;
    esac
    # The DRM drivers and what they need, in load order (kmod resolves it;
    # the VM has no depmod run for it).
    # Debian 13's kernel keeps its modules under /usr/lib/modules; kmod of
    # either release finds them through /lib/modules.
    if [ ! -e "$ktmp/x/lib/modules" ] && [ -d "$ktmp/x/usr/lib/modules" ]; then
        mkdir -p "$ktmp/x/lib" && ln -s ../usr/lib/modules "$ktmp/x/lib/modules"
    fi
    kver=$(ls "$ktmp/x/lib/modules")
    depmod -b "$ktmp/x" "$kver"
    rm -rf "$dir/drm.tmp"
    mkdir "$dir/drm.tmp"
    modprobe -d "$ktmp/x" -S "$kver" --show-depends -a bochs virtio-gpu virtio_pci |
        awk '$1 == "insmod" { print $2 }' | awk '!seen[$0]++' | while read -r m; do
        n=$(basename "$m")
        n=${n%.xz}
        n=${n%.zst}
        case $m in
        *.xz) xz -dc "$m" >"$dir/drm.tmp/$n" ;;
        *.zst) zstd -dcq "$m" >"$dir/drm.tmp/$n" ;;
        *) cp "$m" "$dir/drm.tmp/$n" ;;
        esac
        echo "$n" >>"$dir/drm.tmp/order"
    done
    mv "$dir/vmlinuz.tmp" "$dir/vmlinuz"
    mv "$dir/evdev.ko.tmp" "$dir/evdev.ko"
    rm -rf "$dir/drm"
    mv "$dir/drm.tmp" "$dir/drm"
    rm -rf "$ktmp"
fi
