#!/usr/bin/python3
"""Real web and mail servers on loopback for the tests.

usage: loopback_servers.py [--host HOST] [--stop-file] FOLDER MODE [ARGS]
  http STATUS BODYFILE  answers GET /VovavuIP.asp with STATUS and the bytes of BODYFILE
  http-held STATUS BODYFILE
                        the same, but each answer waits until FOLDER/release exists (the request
                        is noted in FOLDER/requests as soon as it arrives)
  silent                accepts connections and never answers
  closed                a bound port that refuses connections
  smtp [REFUSED...]     an SMTP server; RCPT TO one of REFUSED is refused with 550
  smtp-tls CERT KEY     an SMTP server that offers STARTTLS with that certificate
  smtp-estricto         an SMTP server that refuses a message holding 8-bit data unless its
                        MAIL FROM said BODY=8BITMIME (RFC 6152)
  smtp-held             an SMTP server that keeps its answer to the end of a mail's data back
                        until FOLDER/release exists (the data's arrival is noted in
                        FOLDER/requests as "DATA")

The port is written to FOLDER/port once the server listens; the server stops when its standard
input ends, or with --stop-file once FOLDER/stop exists (for a Windows program under Wine, which
hands no pipe over), and after two minutes (LOOPBACK_LIFETIME seconds) in any case. The host is
--host, else LOOPBACK_HOST, else 127.0.0.1. Each mail received is written to FOLDER/mail-N/
(envelope, raw data, and the parsed headers and body) before the server accepts it.
"""
import asyncio
import email
import email.policy
import http.server
import os
import select
import socket
import sys
import threading
import time

LIFETIME = int(os.environ.get("LOOPBACK_LIFETIME", "120"))
HOST = os.environ.get("LOOPBACK_HOST", "127.0.0.1")
STOP_FILE = False
argv = sys.argv[1:]
while argv and argv[0].startswith("--"):
    if argv[0] == "--host":
        HOST, argv = argv[1], argv[2:]
    elif argv[0] == "--stop-file":
        STOP_FILE, argv = True, argv[1:]
    else:
        sys.exit("unknown option " + argv[0])
folder, mode, args = argv[0], argv[1], argv[2:]
family = socket.AF_INET6 if ":" in HOST else socket.AF_INET


def announce(port):
    tmp = os.path.join(folder, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, os.path.join(folder, "port"))


def wait_for_end():
    deadline = time.monotonic() + LIFETIME
    stop_file = os.path.join(folder, "stop")
    while time.monotonic() < deadline:
        if STOP_FILE:
            if os.path.exists(stop_file):
                os.remove(stop_file)  # tells the caller the server is going
                return
            time.sleep(0.05)
            continue
        ready, _, _ = select.select([sys.stdin], [], [], 1.0)
        if ready and not sys.stdin.buffer.read1(4096):
            return


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def save_mail(session, envelope):
    raw = envelope.original_content
    n = len([d for d in os.listdir(folder) if d.startswith("mail-")])
    tmp = os.path.join(folder, "tmp-%d" % n)
    os.mkdir(tmp)
    write_file(os.path.join(tmp, "mail_from"), envelope.mail_from)
    write_file(os.path.join(tmp, "rcpt_tos"), "\n".join(envelope.rcpt_tos))
    write_file(os.path.join(tmp, "raw"), raw)
    write_file(os.path.join(tmp, "tls"), "yes" if session.ssl else "no")
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    defects = [repr(d) for d in msg.defects]
    for name, value in msg.items():
        defects += ["%s: %r" % (name, d) for d in getattr(value, "defects", ())]
    write_file(os.path.join(tmp, "defects"), "\n".join(defects))
    for name in ("Subject", "X-Mailer", "To", "Date", "Message-ID", "Content-Type",
                 "Content-Transfer-Encoding", "MIME-Version"):
        write_file(os.path.join(tmp, "header." + name), str(msg.get(name, "")))
    sender = msg["From"]
    if sender is not None and sender.addresses:
        write_file(os.path.join(tmp, "from.display"), sender.addresses[0].display_name)
        write_file(os.path.join(tmp, "from.address"), sender.addresses[0].addr_spec)
    write_file(os.path.join(tmp, "body"), msg.get_content().encode("utf-8", "surrogateescape"))
    os.rename(tmp, os.path.join(folder, "mail-%d" % n))


def run_http(status, body_file, held=False):
    with open(body_file, "rb") as f:
        body = f.read()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with open(os.path.join(folder, "requests"), "a") as log:
                log.write(self.path + "\n")
            deadline = time.monotonic() + LIFETIME
            while held and not os.path.exists(os.path.join(folder, "release")) \
                    and time.monotonic() < deadline:
                time.sleep(0.02)
            code = int(status) if self.path == "/VovavuIP.asp" else 404
            self.send_response(code)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *a):
            pass

    class Server(http.server.ThreadingHTTPServer):
        address_family = family

    server = Server((HOST, 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    announce(server.server_address[1])
    wait_for_end()
    server.shutdown()


def run_socket(listen):
    sock = socket.socket(family, socket.SOCK_STREAM)
    sock.bind((HOST, 0))
    if listen:
        sock.listen(16)  # connections complete, nobody ever answers
    announce(sock.getsockname()[1])
    wait_for_end()
    sock.close()


def run_smtp(refused, tls=None, strict=False, held=False):
    from aiosmtpd.smtp import SMTP
    context = None
    if tls:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*tls)

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if address in refused:
                return "550 5.1.1 Mailbox unavailable"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            if held:
                with open(os.path.join(folder, "requests"), "a") as log:
                    log.write("DATA\n")
                deadline = time.monotonic() + LIFETIME
                while not os.path.exists(os.path.join(folder, "release")) and time.monotonic() < deadline:
                    await asyncio.sleep(0.02)
            declared = any(o.upper() == "BODY=8BITMIME" for o in envelope.mail_options)
            if strict and not declared and any(b >= 0x80 for b in envelope.original_content):
                return "554 5.6.1 8-bit data without BODY=8BITMIME"
            save_mail(session, envelope)
            return "250 Message accepted"

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(
        loop.create_server(lambda: SMTP(Handler(), hostname="loopback", tls_context=context), HOST, 0))
    announce(server.sockets[0].getsockname()[1])
    threading.Thread(target=loop.run_forever, daemon=True).start()
    wait_for_end()
    loop.call_soon_threadsafe(loop.stop)


if mode == "http":
    run_http(args[0], args[1])
elif mode == "http-held":
    run_http(args[0], args[1], held=True)
elif mode == "silent":
    run_socket(True)
elif mode == "closed":
    run_socket(False)
elif mode == "smtp":
    run_smtp(set(args))
elif mode == "smtp-estricto":
    run_smtp(set(args), strict=True)
elif mode == "smtp-held":
    run_smtp(set(), held=True)
elif mode == "smtp-tls":
    run_smtp(set(args[2:]), (args[0], args[1]))
else:
    sys.exit("unknown mode " + mode)
