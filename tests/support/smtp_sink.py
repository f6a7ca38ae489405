# smtp_sink.py - the tests' SMTP server: aiosmtpd on a loopback port that
# stores every message it accepts in a folder, the envelope in NNNNNN.env
# (sender on the first line, then one recipient per line) and the data as
# received (CR LF line ends, dot-stuffing removed) in NNNNNN.msg.
# Usage: /usr/bin/python3 smtp_sink.py FOLDER PORT
import os
import signal
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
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


class Sink(Controller):
    def factory(self):
        return LongLines(self.handler, **self.SMTP_kwargs)


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    controller = Sink(Store(folder), hostname="127.0.0.1", port=port)
    controller.start()
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    done.wait()
    controller.stop()


if __name__ == "__main__":
    main()
