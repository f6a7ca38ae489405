# read_soup_replies.py - reads every message of the SOUP reply files that
# REPLIES lists with Python's email package, as a mail client would, and
# reports each message and every defect the parser found.
#
# Usage: read_soup_replies.py SOUPDIR OUTDIR
# Prints one line per message: "<file> <n> defects=<d> parts=<p>" and,
# for each header, "  <name>: <value>".  Attached files are written
# decoded to OUTDIR/<file>-<n>-<filename>; text parts to OUTDIR/<file>-<n>.txt.
import email
import email.policy
import os
import sys

soup, out = sys.argv[1], sys.argv[2]
with open(os.path.join(soup, "REPLIES"), "rb") as f:
    lines = f.read().decode("ascii").splitlines()
for line in lines:
    prefix = line.split("\t")[0]
    with open(os.path.join(soup, prefix + ".MSG"), "rb") as f:
        data = f.read()
    at, n = 0, 0
    while at + 4 <= len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        raw = data[at + 4:at + 4 + length]
        at += 4 + length
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        defects = list(msg.defects)
        for name, value in msg.items():
            defects += list(getattr(value, "defects", []))
        parts = 0
        text = ""
        for part in msg.walk():
            defects += list(part.defects)
            if part.is_multipart():
                continue
            parts += 1
            filename = part.get_filename()
            payload = part.get_payload(decode=True) or b""
            if filename:
                with open(os.path.join(out, "%s-%d-%s" % (prefix, n, filename)), "wb") as f:
                    f.write(payload)
            else:
                text += part.get_content()
        with open(os.path.join(out, "%s-%d.txt" % (prefix, n)), "w") as f:
            f.write(text)
        print("%s %d defects=%d parts=%d" % (prefix, n, len(defects), parts))
        for d in defects:
            print("  defect: %r" % (d,))
        for name, value in msg.items():
            print("  %s: %s" % (name, str(value).replace("\n", " ")))
        n += 1
