# Sourced by the cross builds (web.sh, windows.sh): Debian's source of a
# library the native build links, fetched through a private apt
# configuration, and quiet build steps.

# build_log LOG COMMAND...: runs COMMAND with its output in LOG, shown (the
# end of it) only when it fails.
build_log() {
    local log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "$0: failed: $* (log: $log)" >&2
        return 1
    fi
}

# build_source DEPS PACKAGE: unpacks Debian's source of the installed binary
# PACKAGE's version into DEPS/src and prints its directory. apt's own state
# for it lives in DEPS/apt (its own sources list and lists); the machine's
# apt sources stay as they are.
build_source() {
    local deps=$1 binary=$2 package version site suite apt=$1/apt dir
    package=$(dpkg-query -W -f='${source:Package}' "$binary")
    version=$(dpkg-query -W -f='${source:Version}' "$binary")
    # apt-get source names the directory without the epoch and the Debian revision.
    version=${version#*:}
    dir=$deps/src/$package-${version%-*}
    if [ -f "$dir/configure" ]; then
        echo "$dir"
        return 0
    fi
    # Where apt found the binary package: "500 http://MIRROR/debian SUITE/main amd64 Packages".
    read -r site suite < <(apt-cache policy "$binary" |
        awk '/^ \*\*\* / { on = 1; next } on && $2 ~ /:\/\// { split($3, s, "/"); print $2, s[1]; exit }')
    if [ -z "${site:-}" ]; then
        echo "$0: no archive of the installed $binary found in apt's sources" >&2
        return 1
    fi
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$apt/state" \
        "$deps/src"
    # deb822 files are read from the parts directory; the list file stays empty.
    {
        echo "Types: deb-src"
        echo "URIs: $site"
        echo "Suites: $suite"
        echo "Components: main"
        [ ! -f /usr/share/keyrings/debian-archive-keyring.gpg ] ||
            echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
    } >"$apt/parts/debian.sources"
    : >"$apt/sources.list"
    local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
        -o "Dir::State=$apt/state" -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
        -o "APT::Sandbox::User=$(id -un)" -o Debug::NoLocking=1)
    # Another source fetched into the same DEPS has brought the lists already.
    ls "$apt/lists/"*Sources* >/dev/null 2>&1 ||
        build_log "$deps/apt-update.log" apt-get "${opts[@]}" update
    (cd "$deps/src" && build_log "$deps/apt-source-$package.log" \
        apt-get "${opts[@]}" source "$package=$(dpkg-query -W -f='${source:Version}' "$binary")")
    [ -f "$dir/configure" ] || {
        echo "$0: apt-get source left no $dir/configure" >&2
        return 1
    }
    echo "$dir"
}

# libopenmpt's configure options for a static library of the decoder alone:
# no player, examples, tests or documentation, none of the optional codecs
# and outputs (the demo decodes XM modules and plays them itself).
build_openmpt_options=(--disable-shared --enable-static --disable-openmpt123 --disable-examples
    --disable-tests --disable-doxygen-doc)
for build_without in mpg123 ogg vorbis vorbisfile pulseaudio portaudio portaudiocpp sndfile flac zlib; do
    build_openmpt_options+=(--without-"$build_without")
done
unset build_without
