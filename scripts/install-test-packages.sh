#!/bin/sh
# install-test-packages.sh - installs the Debian packages the tests need.
# Each file tests/packages/*.txt (or <folder>/*.txt for a folder given as
# argument, such as bench/packages) lists package names, one per line ("#"
# starts a comment).  Only missing packages are installed: apt-get update,
# then apt-get install.  Services are not started by the install; the tests
# start their own servers on loopback.  Nothing is printed and nothing
# needs root when every package is already there.
set -eu
cd "$(dirname "$0")/.."

lists=${1:-tests/packages}
wanted=$(cat "$lists"/*.txt 2>/dev/null | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=""
for p in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "missing Debian packages:$missing" >&2
        echo "install them as root: apt-get install$missing" >&2
        exit 1
    fi
    sudo="sudo"
fi
echo "installing test packages:$missing"

# Keep package scripts from starting daemons: there is no init system here.
policy=/usr/sbin/policy-rc.d
added_policy=no
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    added_policy=yes
fi
status=0
$sudo apt-get update -q || status=$?
if [ $status -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing || status=$?
fi
# inn2's set-up script stops when the machine's host name has no domain
# ("innconfval: hostname does not resolve or domain not set in inn.conf"),
# leaving the package half-configured.  Give INN a domain of its own and
# finish the configuration; the tests run INN with private settings anyway.
if [ $status -ne 0 ] && echo " $missing " | grep -q " inn2 "; then
    conf=/etc/news/inn.conf
    if [ -f "$conf" ] && ! grep -Eq '^domain:[[:space:]]*[^[:space:]]' "$conf"; then
        echo "setting a domain in $conf so that inn2 can be configured"
        $sudo sed -i -e '/^domain:/d' "$conf"
        echo 'domain: localdomain' | $sudo tee -a "$conf" >/dev/null
    fi
    status=0
    DEBIAN_FRONTEND=noninteractive $sudo dpkg --configure -a || status=$?
fi
[ "$added_policy" = yes ] && $sudo rm -f "$policy"
# Every wanted package must now be installed and configured.
for p in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        echo "package $p is not installed and configured" >&2
        status=1
    fi
done
exit $status
