#!/usr/bin/env python3
"""make_mime_mails.py - mails as common mail programs send them, made with
Python's email package, one file per mail in the folder given as argument:

  alternative.eml   plain text (quoted-printable) and its HTML twin (base64)
  html_only.eml     HTML only, with a list, a link and entities
  mixed.eml         an alternative and a PDF attachment
  related.eml       plain text beside an HTML twin with an inline image
  html_related.eml  HTML only, with an inline image

With a second argument, the path of a Fidonet packet, also:

  packet.eml        a short note with that packet attached, as a node that
                    sends its packets by e-mail writes it
"""

import os

import sys
from email.message import EmailMessage
from email.policy import default

PLAIN = "Hi Sysop,\n\nthe café opens at nine.\n\nAnn\n"
HTML = ("<html><head><style>p {color: red}</style></head><body>"
        "<p>Hi Sysop,</p><p>the caf&eacute; opens at <b>nine</b>.</p>"
        "<p>Ann</p></body></html>\n")
HTML_LIST = ("<html><body><p>Agenda &amp; links:</p><ul><li>coffee</li>"
             "<li>see <a href=\"https://example.org/menu\">the menu</a></li></ul>"
             "<script>var hidden = 1;</script></body></html>\n")
PDF = b"%PDF-1.4\n% a small stand-in for a PDF file\n"
PNG = b"\x89PNG\r\n\x1a\n a small stand-in for an image"


def message(subject):
    msg = EmailMessage(policy=default)
    msg["From"] = "Ann Other <ann@example.org>"
    msg["To"] = "Sysop <uucp@example.net>"
    msg["Subject"] = subject
    return msg


def alternative(subject):
    msg = message(subject)
    msg.set_content(PLAIN, cte="quoted-printable")
    msg.add_alternative(HTML, subtype="html", cte="base64")
    return msg


def main():
    out = sys.argv[1]
    mails = {}
    mails["alternative"] = alternative("Alternative")

    msg = message("HTML only")
    msg.set_content(HTML_LIST, subtype="html")
    mails["html_only"] = msg

    msg = alternative("Mixed")
    msg.add_attachment(PDF, maintype="application", subtype="pdf", filename="agenda.pdf")
    mails["mixed"] = msg

    msg = message("Related")
    msg.set_content(PLAIN)
    msg.add_alternative(HTML.replace("</body>", "<img src=\"cid:logo\"></body>"), subtype="html")
    msg.get_payload()[1].add_related(PNG, maintype="image", subtype="png", cid="<logo>",
                                     filename="logo.png")
    mails["related"] = msg

    msg = message("HTML with an image")
    msg.set_content(HTML_LIST, subtype="html")
    msg.add_related(PNG, maintype="image", subtype="png", cid="<logo>", filename="logo.png")
    mails["html_related"] = msg

    if len(sys.argv) > 2:
        msg = message("Mail for you")
        del msg["From"]
        msg["From"] = "Bridge <gate@bridge.example>"
        msg.set_content("A packet for your tosser.\n")
        with open(sys.argv[2], "rb") as f:
            msg.add_attachment(f.read(), maintype="application", subtype="octet-stream",
                               filename=os.path.basename(sys.argv[2]))
        mails["packet"] = msg

    for name, msg in mails.items():
        with open(f"{out}/{name}.eml", "wb") as f:
            f.write(msg.as_bytes())


if __name__ == "__main__":
    main()
