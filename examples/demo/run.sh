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
# list, and one article) into the inbound.  A third file holds mail for the
# node's own mailing list: a subscribe command and a posting.
"$top/build/quorvale" import /config=./quorvale.cfg /verbose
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
# The list's new member, and the reply packet for kerlo: REPLIES names one
# message file per message (the welcome reply, then the posting's copy to
# all members); each file holds its message behind a 4-byte length.
echo "Members of the mailing list (lists/talk.cfg):"
sed -n '/^ListUsers/,$p' lists/talk.cfg
echo "SOUP reply packet (soup/REPLIES):"
cat soup/REPLIES
for f in soup/MAIL*.MSG; do
    echo "--- $f"
    tail -c +5 "$f"
done
echo "---"
"$top/build/quorvale" pack /config=./quorvale.cfg
imported=$(wc -l < soup/REPLIES)

# Export the example outbound: a netmail to UUCP with a To: line and an
# echomail in DEMO.GENERAL in the node's packet (outbound/01240356.OUT), and
# a mail bundle queued in the flow file of the Route 2:292/900
# (outbound/01240384.FLO, naming files/0124FFFF.MO0).
"$top/build/quorvale" export /config=./quorvale.cfg /verbose
echo "Replies the export added to soup/REPLIES:"
tail -n +$((imported + 1)) soup/REPLIES
for line in $(tail -n +$((imported + 1)) soup/REPLIES | cut -f1); do
    echo "--- soup/$line.MSG (headers of its first message):"
    # Skip the four-byte length, show the header block.
    tail -c +5 "soup/$line.MSG" | sed -n '1,/^$/p'
done
echo "Left in the outbound (sent files are gone):"
ls outbound files
