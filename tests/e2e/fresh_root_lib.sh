# Sourced by the tests that work in a fresh Debian root: one made by
# debootstrap with only the README's packages (deps_readme), from this
# machine's apt mirror. Needs tests/e2e/lib.sh, tools/deps.sh and
# tests/e2e/apt_mirror.sh sourced first.
#
# The root's release is FRESH_ROOT_RELEASE, by default this machine's own
# (VERSION_CODENAME in /etc/os-release), so that what was built here
# installs there. Each release has its cache in CACHE/RELEASE: the base root
# as a tar file (with the package list it was made from), and the packages
# downloaded inside in CACHE/RELEASE/debs; every root is a fresh copy of the
# base, so what a test installs there is really installed. Tests that make
# or fill roots of one release from one cache hold ctest's RESOURCE_LOCK
# kelvra_fresh_root_RELEASE: apt in two roots must not share the download
# directory at once.
#
# A root's commands run in mount and PID namespaces of their own, so their
# mounts and processes end with them, whatever happens.
FRESH_ROOT_RELEASE=${FRESH_ROOT_RELEASE:-$(. /etc/os-release && echo "${VERSION_CODENAME:-}")}

# fresh_root_check: skips the test where a fresh root cannot be made or
# kept apart from the host.
fresh_root_check() {
    [ "$(id -u)" -eq 0 ] || e2e_skip "needs root (debootstrap, chroot)"
    e2e_need debootstrap unshare chroot tar mountpoint flock
    # The root's mounts are kept from the host by making every mount private
    # in a namespace of the test's own, which needs / to be a mount point. In
    # a plain chroot it is not, and mounts made there could reach the host.
    mountpoint -q / ||
        e2e_skip "/ is not a mount point (a plain chroot?): the test's mounts could not be kept private"
}

# fresh_root_gate: skips the test unless CI is set or KELVRA_FRESH_ROOT=1 (a
# fresh root takes minutes), and where one cannot be made.
fresh_root_gate() {
    [ -n "${CI:-}" ] || [ "${KELVRA_FRESH_ROOT:-}" = 1 ] ||
        e2e_skip "needs a fresh Debian root, which takes minutes; runs when CI is set or with KELVRA_FRESH_ROOT=1"
    fresh_root_check
}

# fresh_root_clone CACHE NAME: FRESH_ROOT becomes a fresh root in a new
# /var/tmp/NAME.XXXXXX (debootstrap refuses a path with a space, so it lies
# outside OUT; removed at exit) holding a clone of SRC's committed HEAD in
# /root/kelvra. Skips where SRC is not a git work tree.
fresh_root_clone() {
    git -C "$SRC" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
        e2e_skip "$SRC is not a git work tree: there is nothing to clone"
    local work
    work=$(mktemp -d "/var/tmp/$2.XXXXXX") || e2e_fail "no work directory"
    e2e_on_exit "rm -rf '$work'"
    FRESH_ROOT=$work/root
    mkdir "$FRESH_ROOT" && fresh_root_make "$1" "$FRESH_ROOT" || e2e_fail "no fresh root"
    git clone -q "$SRC" "$FRESH_ROOT/root/kelvra" || e2e_fail "git clone failed"
}

# fresh_root_make CACHE ROOT: ROOT (an empty directory without spaces in its
# path: debootstrap refuses one) becomes a fresh copy of the base root of
# FRESH_ROOT_RELEASE, made first if CACHE has none for today's deps_readme.
fresh_root_make() {
    local release=$FRESH_ROOT_RELEASE
    local cache=$1/$release root=$2 wanted mirror script=
    [ -n "$release" ] || {
        echo "no release: neither FRESH_ROOT_RELEASE nor VERSION_CODENAME in /etc/os-release" >&2
        return 1
    }
    # A release younger than this machine's debootstrap is made by the
    # script for the one in development.
    [ -e "/usr/share/debootstrap/scripts/$release" ] || script=/usr/share/debootstrap/scripts/sid
    mkdir -p "$cache/debs/partial"
    chmod 755 "$root"
    wanted=$(printf '%s\n' "${deps_readme[@]}" | sort)
    (
        flock 9
        if [ -s "$cache/base.tar" ] && [ "$(cat "$cache/base.pkgs" 2>/dev/null)" = "$wanted" ]; then
            exit 0
        fi
        mirror=$(apt_mirror) || {
            echo "no deb mirror in the apt configuration" >&2
            exit 1
        }
        echo "debootstrap $release from $mirror with: ${deps_readme[*]}"
        rm -f "$cache/base.tar" "$cache/base.pkgs"
        local base
        base=$(mktemp -d /var/tmp/kelvra-base-root.XXXXXX) && chmod 755 "$base" || exit 1
        # A mirror caught between its index and its pool fails a download
        # now and then: tried again after a pause, from an empty root.
        local try
        for try in 1 2 3; do
            debootstrap --variant=minbase --include="$(tr ' ' , <<<"${deps_readme[*]}")" \
                "$release" "$base" "$mirror" ${script:+"$script"} </dev/null >"$cache/debootstrap.log" 2>&1 &&
                break
            tail -n 30 "$cache/debootstrap.log" >&2
            rm -rf "$base"
            [ "$try" != 3 ] || {
                echo "debootstrap failed" >&2
                exit 1
            }
            echo "debootstrap failed (try $try of 3): trying again in 30 s" >&2
            sleep 30
            mkdir -m 755 "$base" || exit 1
        done
        rm -rf "$base"/var/cache/apt/archives/*.deb
        # A release in development (no VERSION_ID yet) may be served past
        # its index's Valid-Until date: the root's own apt accepts that, the
        # host's is left alone.
        grep -q '^VERSION_ID=' "$base/etc/os-release" || echo 'Acquire::Check-Valid-Until "false";' \
            >"$base/etc/apt/apt.conf.d/99kelvra-valid-until"
        tar -C "$base" -cf "$cache/base.tar.tmp" . && mv "$cache/base.tar.tmp" "$cache/base.tar" || {
            rm -rf "$base" "$cache/base.tar.tmp"
            echo "cannot save the base root" >&2
            exit 1
        }
        rm -rf "$base"
        printf '%s\n' "$wanted" >"$cache/base.pkgs"
    ) 9>"$cache/lock" || return 1
    tar -C "$root" -xpf "$cache/base.tar" || {
        echo "cannot unpack the base root" >&2
        return 1
    }
    # The root is of the release asked for (a cache is never another's).
    local made
    made=$(. "$root/etc/os-release" && echo "${VERSION_CODENAME:-}")
    [ "$made" = "$release" ] || {
        echo "the base root in $cache is of ${made:-no} release, not $release" >&2
        return 1
    }
    cp /etc/resolv.conf "$root/etc/resolv.conf"
}

# fresh_root_host_ca ROOT: the certificate authorities this machine trusts
# beyond Debian's (a proxy's, say) put where ROOT's update-ca-certificates
# takes them in (installing ca-certificates runs it), for the clients there
# that check TLS: npm, with NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt.
fresh_root_host_ca() {
    local crts=(/usr/local/share/ca-certificates/*.crt)
    [ -e "${crts[0]}" ] || return 0
    mkdir -p "$1/usr/local/share/ca-certificates" &&
        cp "${crts[@]}" "$1/usr/local/share/ca-certificates/"
}

# fresh_root_run CACHE ROOT [NAME=VALUE...] COMMAND [ARGS...]: runs COMMAND
# as root inside ROOT, in a clean environment (HOME, LANG, TERM, PATH and the
# NAME=VALUEs) with a fresh /dev holding the few plain devices and no sound
# card, /dev/fd for bash's process substitution, shared memory for MIT-SHM,
# a private /tmp, and CACHE/debs as apt's download directory. Its status is
# COMMAND's. X clients inside reach the host's servers through their
# abstract sockets (the network namespace is the host's).
fresh_root_run() {
    local cache=$1 root=$2
    shift 2
    local inner='
set -e
r=$1 debs=$2
shift 2
mount -t proc proc "$r/proc"
mount -t tmpfs -o mode=755 dev "$r/dev"
for n in null zero full random urandom tty; do
    touch "$r/dev/$n" && mount --bind "/dev/$n" "$r/dev/$n"
done
mkdir "$r/dev/shm" "$r/dev/pts" && mount -t tmpfs -o mode=1777 shm "$r/dev/shm"
ln -s /proc/self/fd "$r/dev/fd"
ln -s /proc/self/fd/0 "$r/dev/stdin"
ln -s /proc/self/fd/1 "$r/dev/stdout"
ln -s /proc/self/fd/2 "$r/dev/stderr"
mount -t tmpfs -o mode=1777 tmp "$r/tmp"
mount --bind "$debs" "$r/var/cache/apt/archives"
exec chroot "$r" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
'
    unshare --mount --pid --fork --kill-child --propagation private \
        bash -c "$inner" fresh_root "$root" "$cache/$FRESH_ROOT_RELEASE/debs" "$@"
}

# fresh_root_keep LOG [FILE...]: keeps LOG and the FILEs that exist in the
# test's artifacts and shows LOG's last lines, for a test about to fail.
fresh_root_keep() {
    mkdir -p "$E2E_ARTIFACTS"
    cp "$@" "$E2E_ARTIFACTS/" 2>/dev/null
    echo "the root's output and files kept in $E2E_ARTIFACTS; its last lines:" >&2
    tail -n 20 "$1" >&2
}
