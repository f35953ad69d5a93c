# Sourced: apt_mirror prints the first Debian mirror this machine's apt
# uses (deb822 sources first, then the one-line format; security archives
# skipped), read at run time so that roots made here come from the same place.
apt_mirror() {
    local f uri
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        uri=$(awk 'tolower($1) == "uris:" { print $2; exit }' "$f")
        case $uri in *security*) continue ;; esac
        [ -n "$uri" ] && {
            echo "$uri"
            return 0
        }
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; exit } }' "$f")
        case $uri in *security*) continue ;; esac
        [ -n "$uri" ] && {
            echo "$uri"
            return 0
        }
    done
    return 1
}
