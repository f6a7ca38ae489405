# smtp_sink.py - the tests' SMTP server: aiosmtpd on a loopback port that
# stores every message it accepts in a folder, the envelope in NNNNNN.env
# (sender on the first line, then one recipient per line) and the data as
# received (CR LF line ends, dot-stuffing removed) in NNNNNN.msg.
# Usage: /usr/bin/python3 smtp_sink.py FOLDER PORT [options]
#   --tls CERT KEY      STARTTLS with this certificate (required before MAIL)
#   --implicit          TLS from the first byte instead of STARTTLS
#   --auth USER:PASS    a login is required (PLAIN and LOGIN, only over TLS)
#   --auth-plain-ok     the login is taken without TLS too
#   --mechs A,B         offer only these mechanisms (PLAIN, LOGIN, XOAUTH2)
#   --token TOKEN       the OAuth2 token AUTH XOAUTH2 takes
#   --refusals          refuse for good: senders "blocked*" (553), recipients
#                       "refused*" (550, two lines), texts holding REFUSE-ME
#                       (554); recipients "later*" get 450 (for now)
import argparse
import base64
import os
import signal
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, folder, refusals):
        self.folder = folder
        self.count = 0
        self.refusals = refusals

    async def handle_MAIL(self, server, session, envelope, address, options):
        if self.refusals and address.startswith("blocked"):
            return "553 5.7.1 Sender address rejected: blocked"
        envelope.mail_from = address
        envelope.mail_options.extend(options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        if self.refusals and address.startswith("refused"):
            return ("550-5.1.1 <%s>: the account does not exist here.\r\n"
                    "550 5.1.1 Check the address and try again." % address)
        if self.refusals and address.startswith("later"):
            return "450 4.2.1 Mailbox busy, try later"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.refusals and b"REFUSE-ME" in envelope.original_content:
            return "554 5.7.1 Message refused: its content is not wanted here"
        self.count += 1
        base = os.path.join(self.folder, "%06d" % self.count)
        with open(base + ".msg", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".tmp", "w") as f:
            f.write(envelope.mail_from + "\n")
            for rcpt in envelope.rcpt_tos:
                f.write(rcpt + "\n")
        os.rename(base + ".tmp", base + ".env")
        return "250 OK stored"


class LongLines(SMTP):
    line_length_limit = 1 << 20
    command_size_limit = 1 << 14
    oauth_user = None
    oauth_token = None

    async def auth_XOAUTH2(self, server, args):
        if len(args) < 2:
            return AuthResult(success=False)
        try:
            raw = base64.b64decode(args[1].encode(), validate=True)
        except Exception:
            await self.push("501 5.5.2 Can't decode base64")
            return AuthResult(success=False, handled=True)
        want = b"user=%s\x01auth=Bearer %s\x01\x01" % (
            self.oauth_user.encode(), self.oauth_token.encode())
        if self.oauth_token is not None and raw == want:
            return AuthResult(success=True, auth_data=LoginPassword(b"", b""))
        # The reason goes in a continuation; the client's empty answer ends it.
        await self.challenge_auth(base64.b64encode(b'{"status":"401"}').decode(),
                                  encode_to_b64=False)
        return AuthResult(success=False, handled=False)


class Sink(Controller):
    def factory(self):
        return LongLines(self.handler, **self.SMTP_kwargs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("port", type=int)
    parser.add_argument("--tls", nargs=2)
    parser.add_argument("--implicit", action="store_true")
    parser.add_argument("--auth")
    parser.add_argument("--auth-plain-ok", action="store_true")
    parser.add_argument("--mechs")
    parser.add_argument("--token")
    parser.add_argument("--refusals", action="store_true")
    a = parser.parse_args()

    kwargs = {}
    ssl_context = None
    if a.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.tls[0], a.tls[1])
        if a.implicit:
            ssl_context = context
        else:
            kwargs["tls_context"] = context
            kwargs["require_starttls"] = True
    if a.auth:
        user, password = a.auth.split(":", 1)
        LongLines.oauth_user = user
        LongLines.oauth_token = a.token

        def check(server, session, envelope, mechanism, data):
            if mechanism == "XOAUTH2":
                return AuthResult(success=True)
            ok = data.login == user.encode() and data.password == password.encode()
            # handled=False: aiosmtpd then answers 535 itself.
            return AuthResult(success=ok, handled=False)

        kwargs["authenticator"] = check
        kwargs["auth_required"] = True
        # aiosmtpd counts only STARTTLS as TLS: on an implicit-TLS port the
        # login is over TLS all the same.
        kwargs["auth_require_tls"] = not (a.auth_plain_ok or a.implicit)
        if a.mechs:
            wanted = set(a.mechs.split(","))
            kwargs["auth_exclude_mechanism"] = [
                m for m in ("PLAIN", "LOGIN", "XOAUTH2") if m not in wanted]
    controller = Sink(Store(a.folder, a.refusals), hostname="127.0.0.1", port=a.port,
                      ssl_context=ssl_context, **kwargs)
    controller.start()
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    done.wait()
    controller.stop()


if __name__ == "__main__":
    main()
