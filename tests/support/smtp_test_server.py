"""SMTP servers for the mailer's tests, all in one process (aiosmtpd).

Usage: smtp_test_server.py CERT_DIR OUT_DIR USER PASSWORD

Starts one server per configuration on a free port of 127.0.0.1 and prints
their ports as one JSON line ({"plain": 40001, ...}). Every mail received is
written to OUT_DIR as <n>.eml, its attachments (decoded by python's email
package) as <n>.att<i>, and a summary of what the email package read as
<n>.json (written last, so its presence means the mail is complete). Every
byte a server without TLS receives is appended to OUT_DIR/wire-<config>.bin,
so that tests can check what went over the wire. Ends when standard input
closes.
"""
import asyncio
import hashlib
import hmac
import json
import os
import secrets
import ssl
import sys
import email
import email.policy

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, MISSING

CERT_DIR, OUT_DIR, USER, PASSWORD = sys.argv[1:5]
USER = USER.encode()
PASSWORD = PASSWORD.encode()
MECHANISMS = ["CRAM-SHA1", "CRAM-MD5", "PLAIN", "LOGIN"]
counter = 0
# Seconds the "trickle" server waits before each line it sends, and the lines
# it adds to its EHLO reply: the reply takes far longer than any one line.
TRICKLE_DELAY = 0.2
TRICKLE_EXTRA_LINES = 12


def tls_context(name):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(os.path.join(CERT_DIR, name + ".pem"), os.path.join(CERT_DIR, name + ".key"))
    return ctx


def summary(data):
    msg = email.message_from_bytes(data, policy=email.policy.default)

    def addresses(name):
        header = msg[name]
        if header is None:
            return None
        return [[a.display_name, a.addr_spec] for a in header.addresses]

    parts, attachments, defects = [], [], []
    body = html = None
    for part in msg.walk():
        parts.append(part.get_content_type())
        defects += [type(d).__name__ for d in part.defects]
        if part.is_attachment():
            attachments.append({
                "filename": part.get_filename(),
                "content_type": part.get_content_type(),
                "encoding": part.get("Content-Transfer-Encoding", ""),
                "payload": part.get_payload(decode=True),
            })
        elif part.get_content_type() == "text/plain" and body is None:
            body = part.get_content().replace("\r\n", "\n")
        elif part.get_content_type() == "text/html" and html is None:
            html = part.get_content().replace("\r\n", "\n")
    return msg, {
        "subject": str(msg["subject"]) if msg["subject"] is not None else None,
        "from": addresses("from"),
        "to": addresses("to"),
        "cc": addresses("cc"),
        "reply_to": addresses("reply-to"),
        "sender": addresses("sender"),
        "message_id": msg["message-id"],
        "date": str(msg["date"]) if msg["date"] is not None else None,
        "date_parsed": msg["date"].datetime is not None if msg["date"] is not None else False,
        "user_agent": msg["user-agent"],
        "headers": list(msg.keys()),
        "disposition": msg.get("Content-Disposition"),
        "parts": parts,
        "defects": defects,
        "body": body,
        "html": html,
    }, attachments


class Handler:
    def __init__(self, refuse=(), stall=False, trickle=False):
        self.refuse = set(refuse)
        self.stall = stall
        self.trickle = trickle

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if self.trickle:
            responses[1:1] = ["250-X-TRICKLE-%d" % i for i in range(TRICKLE_EXTRA_LINES)]
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refused"):
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global counter
        if self.stall:
            await asyncio.Event().wait()
        n = counter
        counter += 1
        data = envelope.original_content
        base = os.path.join(OUT_DIR, str(n))
        with open(base + ".eml", "wb") as f:
            f.write(data)
        msg, info, attachments = summary(data)
        for i, a in enumerate(attachments):
            with open("%s.att%d" % (base, i), "wb") as f:
                f.write(a.pop("payload"))
        info["attachments"] = attachments
        info["mail_from"] = envelope.mail_from
        info["rcpt_tos"] = envelope.rcpt_tos
        info["mechanism"] = getattr(session, "bv_mechanism", None)
        info["tls"] = session.ssl is not None or server.transport.get_extra_info("sslcontext") is not None
        with open(base + ".json.tmp", "w") as f:
            json.dump(info, f)
        os.rename(base + ".json.tmp", base + ".json")
        return "250 2.0.0 Message accepted for delivery"

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = (mechanism not in self.refuse and isinstance(auth_data, LoginPassword)
              and auth_data.login == USER and auth_data.password == PASSWORD)
        if ok:
            session.bv_mechanism = mechanism
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    async def cram(self, server, mechanism, digest):
        challenge = ("<%s@localhost>" % secrets.token_hex(8)).encode()
        response = await server.challenge_auth(challenge)
        if response is MISSING:
            return AuthResult(success=False, handled=True)
        user, _, answer = response.rpartition(b" ")
        expected = hmac.new(PASSWORD, challenge, digest).hexdigest().encode()
        ok = (mechanism not in self.refuse and user == USER and hmac.compare_digest(answer, expected))
        if ok:
            server.session.bv_mechanism = mechanism
        return AuthResult(success=ok, handled=False, auth_data=user)

    async def auth_CRAM__MD5(self, server, args):
        return await self.cram(server, "CRAM-MD5", hashlib.md5)

    async def auth_CRAM__SHA1(self, server, args):
        return await self.cram(server, "CRAM-SHA1", hashlib.sha1)


class RecordingSMTP(SMTP):
    """Keeps what the client sent, and trickles its lines when told to."""

    def __init__(self, handler, wire_name, **kwargs):
        super().__init__(handler, **kwargs)
        self.bv_wire_name = wire_name  # None: TLS from the start, nothing to record

    def data_received(self, data):
        if self.bv_wire_name and self._tls_protocol is None:
            with open(os.path.join(OUT_DIR, "wire-%s.bin" % self.bv_wire_name), "ab") as f:
                f.write(data)
        super().data_received(data)

    async def push(self, status):
        if self.event_handler.trickle:
            await asyncio.sleep(TRICKLE_DELAY)
        await super().push(status)


async def silent_client(reader, writer):
    """Takes the connection and never says a word, until the client leaves."""
    await reader.read()
    writer.close()


def configurations():
    plain = dict(auth_require_tls=False)
    yield "plain", Handler(), plain, None
    for m in MECHANISMS:
        yield "only_" + m, Handler(), dict(plain, auth_exclude_mechanism=[x for x in MECHANISMS if x != m]), None
    yield "refuse_cram", Handler(refuse=["CRAM-SHA1", "CRAM-MD5"]), plain, None
    yield "stall", Handler(stall=True), plain, None
    yield "trickle", Handler(trickle=True), plain, None
    server = tls_context("server")
    yield "starttls", Handler(), dict(tls_context=server), None
    yield "starttls_required", Handler(), dict(tls_context=server, require_starttls=True), None
    # aiosmtpd counts only STARTTLS as TLS for AUTH: these are TLS throughout.
    yield "implicit", Handler(), plain, server
    yield "implicit_other", Handler(), plain, tls_context("other")
    yield "implicit_self", Handler(), plain, tls_context("self")


async def main():
    loop = asyncio.get_running_loop()
    ports = {}
    for name, handler, kwargs, ssl_ctx in configurations():
        def factory(handler=handler, kwargs=kwargs, wire_name=None if ssl_ctx else name):
            return RecordingSMTP(handler, wire_name, hostname="localhost", authenticator=handler.authenticate, **kwargs)
        srv = await loop.create_server(factory, host="127.0.0.1", port=0, ssl=ssl_ctx)
        ports[name] = srv.sockets[0].getsockname()[1]
    silent = await asyncio.start_server(silent_client, host="127.0.0.1", port=0)
    ports["silent"] = silent.sockets[0].getsockname()[1]
    print(json.dumps(ports), flush=True)
    done = asyncio.Event()

    def on_stdin():
        if not os.read(sys.stdin.fileno(), 4096):
            done.set()
    loop.add_reader(sys.stdin.fileno(), on_stdin)
    await done.wait()


asyncio.run(main())
