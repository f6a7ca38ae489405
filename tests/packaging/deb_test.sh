#!/bin/sh
# deb_test.sh - the Debian package as an operator installs it: built from
# the build folder with scripts/make-deb.sh, unpacked into a scratch root
# with dpkg -x, its control data and files checked, and the programs run
# from there: --version, "quorvale check" and a "kerlo post" on the
# packaged configuration (its folders moved into the scratch root).
# Usage: deb_test.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "deb_test: $*" >&2
    exit 1
}

deb=$(sh "$src/scripts/make-deb.sh" "$build" "$work/out")
[ -f "$deb" ] || fail "no package built"
dpkg-deb --field "$deb" Package | grep -qx quorvale || fail "package name"
dpkg-deb --field "$deb" Depends | grep -q libc6 || fail "no libc6 dependency"

root="$work/root"
dpkg -x "$deb" "$root"
dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$work" ./conffiles ./postinst ./prerm ./postrm
for f in /etc/quorvale/quorvale.cfg /etc/kerlo/kerlo.cfg /etc/quorvale/toss-hook.example; do
    grep -qx "$f" "$work/conffiles" || fail "$f is not a conffile"
    [ -f "$root$f" ] || fail "$f is not in the package"
done
for f in usr/bin/quorvale usr/bin/kerlo usr/lib/quorvale/batch-cycle \
    usr/share/man/man1/quorvale.1.gz usr/share/man/man1/kerlo.1.gz \
    usr/share/man/man5/quorvale.cfg.5.gz usr/share/man/man5/kerlo.cfg.5.gz \
    usr/share/man/man5/quorvale-lists.5.gz usr/share/man/man5/soup.5.gz \
    lib/systemd/system/quorvale-cycle.service lib/systemd/system/quorvale-cycle.timer; do
    [ -e "$root/$f" ] || fail "$f is not in the package"
done
[ -d "$root/var/spool/quorvale/soup" ] || fail "no spool folder"
for script in postinst prerm postrm; do
    sh -n "$work/$script" || fail "$script does not parse"
done
grep -q "ExecStart=/usr/lib/quorvale/batch-cycle" "$root/lib/systemd/system/quorvale-cycle.service" ||
    fail "the service does not run the batch cycle"
sh -n "$root/usr/lib/quorvale/batch-cycle" || fail "batch-cycle does not parse"

"$root/usr/bin/quorvale" --version | grep -q '^quorvale [0-9.]* (Quorvale-Linux v1.05)$' ||
    fail "quorvale --version"
"$root/usr/bin/kerlo" --version | grep -q '^kerlo [0-9.]* (Kerlo-Linux v1.00)$' ||
    fail "kerlo --version"

# The packaged configuration, with its folders inside the scratch root.
sed "s|/var/|$root/var/|" "$root/etc/quorvale/quorvale.cfg" >"$work/quorvale.cfg"
sed "s|/var/|$root/var/|" "$root/etc/kerlo/kerlo.cfg" >"$work/kerlo.cfg"
"$root/usr/bin/quorvale" check /verbose "/config=$work/quorvale.cfg" >"$work/check.out" 2>&1 ||
    { cat "$work/check.out"; fail "quorvale check on the packaged configuration"; }
grep -q "Configuration checked. Nothing more to do." "$work/check.out" || fail "check output"
grep -q "Configuration file $work/quorvale.cfg" "$work/check.out" || fail "configuration line"
"$root/usr/bin/kerlo" post "/config=$work/kerlo.cfg" >"$work/kerlo.out" 2>&1 ||
    { cat "$work/kerlo.out"; fail "kerlo post on the packaged configuration"; }
echo "deb_test: package $(basename "$deb") is sound"
