#!/bin/sh
# run.sh - runs the gateway on the example node: import of the example
# SOUP packet, then export of the example outbound into SOUP replies.  The
# node is copied to build/demo first, so the source tree stays clean and
# every run starts from the same state; the configuration uses paths
# relative to the node.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
node="$top/build/demo"
rm -rf "$node"
mkdir -p "$node"
cp -R "$here/." "$node/"
cd "$node"
"$top/build/quorvale" check /config=./quorvale.cfg
# Import the example SOUP packet (three mails, one with an attached point
# list, and one article) into the inbound.
"$top/build/quorvale" import /config=./quorvale.cfg
echo "Packets in the inbound:"
ls -l inbound/*.PKT
# The attachment was decoded next to the packets; its mail became a
# file-attach netmail naming it.
echo "Decoded files in the inbound:"
for f in inbound/*; do
    case "$f" in
    *.PKT) ;;
    *) ls -l "$f" ;;
    esac
done
echo "POINTS.TXT:"
cat inbound/POINTS.TXT

# Export the example outbound: a netmail to UUCP with a To: line and an
# echomail in DEMO.GENERAL in the node's packet (outbound/01240356.OUT), and
# a mail bundle queued in the flow file of the Route 2:292/900
# (outbound/01240384.FLO, naming files/0124FFFF.MO0).
"$top/build/quorvale" export /config=./quorvale.cfg /verbose
echo "Replies for kerlo in soup/REPLIES:"
cat soup/REPLIES
for line in $(cut -f1 soup/REPLIES); do
    echo "--- soup/$line.MSG (headers of its first message):"
    # Skip the four-byte length, show the header block.
    tail -c +5 "soup/$line.MSG" | sed -n '1,/^$/p'
done
echo "Left in the outbound (sent files are gone):"
ls outbound files
