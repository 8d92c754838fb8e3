#!/usr/bin/python3
"""SMTP peers for the mail tests, on 127.0.0.1.

  aiosmtpd: a real SMTP server (Debian's python3-aiosmtpd), with TLS from a test CA either from
            the first byte (implicit) or after STARTTLS. It signs in with PLAIN and LOGIN against
            one user and password, and with XOAUTH2 through a handler of our own. Every message
            is written to the out folder as JSON: the envelope, how it signed in, and the message
            as Python's email parser reads it. With --hold-first the first message is answered only once
            a file "release" appears in the out folder (a file "held" says it waits); a message
            to an address beginning "refuse@" is refused with 554.
  scripted: one connection at a time answered from a fixed script (no STARTTLS, 502 to EHLO, an
            odd LOGIN question, a stall); every line the client sent is written to the out folder.

The chosen port is written to --portfile once the peer listens.
"""
import argparse
import asyncio
import base64
import json
import logging
import os
import socket
import ssl
import sys
import threading
import warnings
import email
import email.policy

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

warnings.simplefilter("ignore")
logging.getLogger("mail.log").setLevel(logging.ERROR)  # the library's own notices


def tree(part):
    node = {
        "type": part.get_content_type(),
        "params": {k: v for k, v in part.get_params(header="content-type") or [] if v != ""},
        "disposition": part.get_content_disposition(),
        "filename": part.get_filename(),
        "cid": part.get("Content-ID"),
        "cte": part.get("Content-Transfer-Encoding"),
        # The header as it came, to check the form its parameters were written in.
        "rawDisposition": next((v for k, v in part.raw_items() if k.lower() == "content-disposition"), None),
    }
    if part.is_multipart():
        node["parts"] = [tree(p) for p in part.iter_parts()] if hasattr(part, "iter_parts") else [
            tree(p) for p in part.get_payload()]
    else:
        data = part.get_payload(decode=True) or b""
        node["data"] = base64.b64encode(data).decode()
    return node


def summary(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    return {
        "headers": [[k, str(v)] for k, v in msg.items()],
        "defects": [str(d) for d in msg.defects],
        "tree": tree(msg),
        "raw": base64.b64encode(raw).decode(),
    }


class Handler:
    def __init__(self, out, token, hold="", hold_first=False):
        self.out = out
        self.token = token
        self.hold = hold
        self.hold_first = hold_first
        self.count = 0

    async def auth_XOAUTH2(self, server, args):
        initial = base64.b64decode(args[1]) if len(args) > 1 else b""
        server.session.xoauth2 = initial.decode("latin-1")
        if ("auth=Bearer " + self.token).encode() in initial:
            return AuthResult(success=True, auth_data=initial)
        # The server's error details as a challenge; the client answers with an empty line.
        details = json.dumps({"status": "401", "schemes": "bearer"})
        reply = await server.challenge_auth(details)
        server.session.xoauth2_reply = "" if reply is None else reply.decode("latin-1")
        return AuthResult(success=False, handled=False)

    async def handle_DATA(self, server, session, envelope):
        if any(r.lower().startswith("refuse@") for r in envelope.rcpt_tos):
            return "554 5.7.1 Message rejected"
        if self.hold_first:
            self.hold_first = False
            open(os.path.join(self.out, "held"), "w").close()
            while not os.path.exists(os.path.join(self.out, "release")):
                await asyncio.sleep(0.05)
        self.count += 1
        raw = envelope.original_content or envelope.content
        doc = summary(raw)
        doc["mail_from"] = envelope.mail_from
        doc["rcpt_tos"] = envelope.rcpt_tos
        doc["tls"] = session.ssl is not None or getattr(server, "_implicit", False)
        auth = session.auth_data
        doc["login"] = auth.login.decode("latin-1") if isinstance(auth, LoginPassword) else None
        doc["password"] = auth.password.decode("latin-1") if isinstance(auth, LoginPassword) else None
        doc["xoauth2"] = getattr(session, "xoauth2", None)
        doc["mechanism"] = getattr(session, "mechanism", "XOAUTH2" if doc["xoauth2"] else None)
        path = os.path.join(self.out, "msg%d.json" % self.count)
        with open(path + ".tmp", "w") as f:
            json.dump(doc, f)
        os.rename(path + ".tmp", path)
        # With --hold the answer waits until that file exists: the sender is caught mid-send.
        while self.hold and not os.path.exists(self.hold):
            await asyncio.sleep(0.02)
        return "250 OK queued"


def context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx


def write_port(path, port):
    with open(path + ".tmp", "w") as f:
        f.write("%d\n" % port)
    os.rename(path + ".tmp", path)


def run_aiosmtpd(a):
    handler = Handler(a.out, a.token, a.hold, a.hold_first)
    ctx = context(a.cert, a.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        session.mechanism = mechanism
        ok = isinstance(auth_data, LoginPassword) and auth_data.login == a.user.encode() and \
            auth_data.password == a.password.encode()
        # handled=False: the library answers 535 itself; left True it would answer nothing.
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    exclude = [m for m in ("PLAIN", "LOGIN", "XOAUTH2") if m not in a.mechs.split(",")]

    def factory():
        s = SMTP(handler, hostname="peer.test", authenticator=authenticator, auth_exclude_mechanism=exclude,
                 tls_context=ctx if a.tls == "starttls" else None, require_starttls=a.tls == "starttls",
                 auth_require_tls=a.tls == "starttls")
        s._implicit = a.tls == "implicit"
        return s

    async def main():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(factory, "127.0.0.1", 0, ssl=ctx if a.tls == "implicit" else None)
        write_port(a.portfile, server.sockets[0].getsockname()[1])
        await asyncio.Event().wait()

    asyncio.run(main())


SCRIPTS = {
    # Port 25 style: no STARTTLS offered at all.
    "nostarttls": {"tls": False, "ehlo": ["250-peer.test", "250-AUTH PLAIN LOGIN", "250 8BITMIME"]},
    # EHLO refused over implicit TLS: the client must fall back to HELO and sign in with PLAIN.
    "ehlo502": {"tls": True, "ehlo": ["502 5.5.1 EHLO not implemented"]},
    # LOGIN only, asking for something that is neither the user name nor the password.
    "oddlogin": {"tls": True, "ehlo": ["250-peer.test", "250 AUTH LOGIN"], "login": "Verification code:"},
    # Refuses the message after its data, or hangs up instead of answering it.
    "rejectdata": {"tls": True, "ehlo": ["250-peer.test", "250 AUTH PLAIN"], "data": "554 5.7.1 Message rejected"},
    "dropdata": {"tls": True, "ehlo": ["250-peer.test", "250 AUTH PLAIN"], "data": None},
    # Accepts the connection and never says a word.
    "stall": {"tls": False, "stall": True},
}
# Hangs up (a reset, no answer) at one stage of the dialogue: on the command named, or in the
# message body after 354.
for _stage in ("EHLO", "AUTH", "MAIL", "RCPT", "DATA", "BODY"):
    SCRIPTS["hangup" + _stage] = {"tls": True, "ehlo": ["250-peer.test", "250 AUTH PLAIN"], "hangup": _stage}


def hang_up(conn):
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
    conn.close()


def serve_scripted(conn, script, ctx, log):
    def say(line):
        conn.sendall((line + "\r\n").encode())

    if script.get("stall"):
        threading.Event().wait(120)
        return
    if script["tls"]:
        conn = ctx.wrap_socket(conn, server_side=True)
    f = conn.makefile("rb")
    say("220 peer.test ESMTP")
    while True:
        raw = f.readline()
        if not raw:
            return
        line = raw.decode("latin-1").rstrip("\r\n")
        log.write(line + "\n")
        log.flush()
        verb = line.split(" ")[0].upper()
        if script.get("hangup") == verb:
            hang_up(conn)
            return
        if verb == "EHLO":
            for l in script["ehlo"]:
                say(l)
        elif verb == "HELO":
            say("250 peer.test")
        elif verb == "AUTH" and script.get("login"):
            say("334 " + base64.b64encode(script["login"].encode()).decode())
        elif verb == "AUTH":
            say("235 2.7.0 Authentication successful")
        elif verb in ("MAIL", "RCPT"):
            say("250 OK")
        elif verb == "DATA":
            say("354 go ahead")
            if script.get("hangup") == "BODY":
                f.readline()
                hang_up(conn)
                return
            while True:
                d = f.readline()
                if not d or d == b".\r\n":
                    break
            if "data" in script and script["data"] is None:
                return
            say(script.get("data", "250 OK queued"))
        elif verb == "QUIT":
            say("221 bye")
            return
        elif line == "*":
            say("501 5.7.0 Auth aborted")
        else:
            say("502 5.5.2 what?")


def run_scripted(a):
    script = SCRIPTS[a.script]
    ctx = context(a.cert, a.key) if a.cert else None
    lsock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    lsock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    lsock.bind(("127.0.0.1", 0))
    lsock.listen(8)
    write_port(a.portfile, lsock.getsockname()[1])
    n = 0
    while True:
        conn, _ = lsock.accept()
        n += 1
        log = open(os.path.join(a.out, "conn%d.log" % n), "w")

        def run(conn=conn, log=log):
            try:
                serve_scripted(conn, script, ctx, log)
            except (OSError, ssl.SSLError) as e:
                log.write("! %s\n" % e)
            finally:
                log.write("#end\n")
                log.close()
                conn.close()

        threading.Thread(target=run, daemon=True).start()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=["aiosmtpd", "scripted"])
    p.add_argument("--portfile", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--tls", choices=["implicit", "starttls"], default="starttls")
    p.add_argument("--mechs", default="PLAIN,LOGIN")
    p.add_argument("--user", default="")
    p.add_argument("--password", default="")
    p.add_argument("--token", default="")
    p.add_argument("--script", default="nostarttls")
    p.add_argument("--hold", default="", help="aiosmtpd: answer a message only once this file exists")
    p.add_argument("--hold-first", action="store_true", help="aiosmtpd: the first message waits for a file release")
    a = p.parse_args()
    if a.mode == "aiosmtpd":
        run_aiosmtpd(a)
    else:
        run_scripted(a)


if __name__ == "__main__":
    main()
