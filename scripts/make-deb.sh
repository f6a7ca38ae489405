#!/bin/sh
# make-deb.sh - builds the Debian package of the node's gateway from a
# build folder: make-deb.sh BUILD_DIR OUT_DIR writes OUT_DIR/quorvale_<version>_<arch>.deb
# and prints its path.
#
# The package holds the programs, the manual pages (compressed), the
# example configuration as conffiles under /etc, the batch cycle script and
# its systemd service and timer, the spool, state and log folders, and the
# scripts that make the system user "quorvale".  Its dependencies are the
# packages of the shared libraries the programs load.
set -eu
cd "$(dirname "$0")/.."
build=$1
out=$2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "make-deb.sh: no project version in $build" >&2; exit 1; }
arch=$(dpkg --print-architecture)
root="$out/root"
rm -rf "$root"
mkdir -p "$root"

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
strip --strip-unneeded "$root/usr/bin/quorvale" "$root/usr/bin/kerlo" 2>/dev/null || true
gzip -9n "$root"/usr/share/man/man*/*

install -d "$root/etc/quorvale/lists" "$root/etc/kerlo" "$root/lib/systemd/system"
install -m 0644 examples/node/quorvale.cfg "$root/etc/quorvale/quorvale.cfg"
# kerlo.cfg may come to hold passwords: not readable by all, ever.
install -m 0640 examples/node/kerlo.cfg "$root/etc/kerlo/kerlo.cfg"
install -m 0644 examples/node/toss-hook "$root/etc/quorvale/toss-hook.example"
install -m 0644 packaging/debian/quorvale-cycle.service packaging/debian/quorvale-cycle.timer \
    "$root/lib/systemd/system/"
for dir in soup inbound outbound netmail tmp; do
    install -d -m 0750 "$root/var/spool/quorvale/$dir"
done
install -d -m 0750 "$root/var/lib/quorvale" "$root/var/log/quorvale"

# The packages of the libraries the programs need (none for a static build).
depends=$(for lib in $(objdump -p "$root/usr/bin/quorvale" "$root/usr/bin/kerlo" |
    sed -n 's/^ *NEEDED *//p' | sort -u); do
    path=$(ldconfig -p | sed -n "s|^\t$lib .*=> ||p" | head -n 1)
    [ -n "$path" ] || continue
    # The library as listed, or the file it links to (merged /usr).
    { dpkg -S "$path" || dpkg -S "$(readlink -f "$path")"; } 2>/dev/null | head -n 1
done | sed 's/:.*//' | sort -u | paste -sd, - | sed 's/,/, /g')

install -d "$root/DEBIAN"
install -m 0755 packaging/debian/postinst packaging/debian/prerm packaging/debian/postrm \
    "$root/DEBIAN/"
(cd "$root" && find etc -type f | sed 's|^|/|' | sort) >"$root/DEBIAN/conffiles"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<CONTROL
Package: quorvale
Version: $version
Architecture: $arch
Maintainer: Quorvale developers <quorvale@localhost>
Installed-Size: $size
Depends: ${depends:-libc6}
Recommends: adduser
Suggests: crashmail
Section: mail
Priority: optional
Description: Internet mail and news gateway for a Fidonet node
 kerlo fetches mail by POP3 and news by NNTP into a SOUP packet
 directory and posts the replies there by SMTP and NNTP; quorvale
 converts between that directory and Fidonet Type 2+ packets, and runs
 the node's own mailing lists.  A systemd timer runs the batch cycle.
CONTROL

deb="$out/quorvale_${version}_${arch}.deb"
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
echo "$deb"
