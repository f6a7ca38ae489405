# make_mail.py - writes one Internet message made by Python's email
# package, as a mail program would send it: the sender's name and the
# subject encoded as the package chooses, the text in the given charset
# and the transfer encoding the package picks for it.
#
# Usage: make_mail.py OUTFILE FROM_NAME FROM_ADDRESS TO SUBJECT TEXT CHARSET [NEWSGROUPS]
# Arguments are UTF-8; the message is written with "\n" line ends.
import email.headerregistry
import email.message
import email.policy
import sys

out, from_name, from_address, to, subject, text, charset = sys.argv[1:8]
newsgroups = sys.argv[8] if len(sys.argv) > 8 else ""
msg = email.message.EmailMessage(policy=email.policy.default.clone(linesep="\n"))
local, domain = from_address.split("@")
msg["From"] = email.headerregistry.Address(from_name, local, domain)
if newsgroups:
    msg["Newsgroups"] = newsgroups
else:
    msg["To"] = to
msg["Subject"] = subject
msg["Message-ID"] = "<charset-test@example.org>"
msg.set_content(text, charset=charset)
with open(out, "wb") as f:
    f.write(msg.as_bytes())
