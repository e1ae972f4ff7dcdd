#!/usr/bin/env python3
"""A loopback HTTP or FTP server for tests.

    loopback_server.py http ROOT [--lifetime SECONDS]
    loopback_server.py ftp ROOT [--lifetime SECONDS]
    loopback_server.py https ROOT --cert PEM [--lifetime SECONDS]

Listens on 127.0.0.1 at a free port, prints "PORT <n>" on one line, serves
ROOT and ends when its standard input closes or the lifetime runs out.

HTTP paths with a meaning of their own:
  /status/<code>        answers <code> with a short body
  /short/<n>            announces <n> bytes and sends one less
  /empty                200 with an empty body
  /headers              the request's headers as the body
  /auth/<path>          <path> from ROOT, only with "Authorization: Basic dXNlcjpzZWNyZXQ=" (user:secret)
  /redirect/<path>      302 to /<path>
  /location/<url>       302 to <url> (another server)
  /unicode-host/<path>  302 to /<path> of this server under the host name
                        b\u00fccher.localhost, in UTF-8
  /slow                 announces 10 bytes, sends one and then nothing for 5 seconds
  /unsized/<n>          <n> bytes without a Content-Length, the end marked by closing
  http://host/<path>    (a proxy request) <path> from ROOT, whatever the host
  POST to any path      the body echoed back with the prefix "posted:"

A hook: when ROOT/.hooks/<name> exists and a GET asks for a path whose last
part is <name>, its lines are carried out, once, before the answer is sent;
ROOT/.hooks/<name>.mid is carried out once the headers and the first half of
a file from ROOT were sent, before the rest:
  rename FROM TO        renames FROM to TO
  symlink TARGET LINK   makes LINK a symbolic link to TARGET
  mkdir FOLDER          makes FOLDER with its parents
  write FILE TEXT       writes TEXT (the rest of the line) into FILE; a pattern
                        in its folder names the first folder it matches
  waitfor PATTERN       waits (at most a minute) until a file matches PATTERN
  plant PATTERN TEXT    renames the folder PATTERN matches to <it>.moved,
                        makes <it>.planted with a file of TEXT (\\n a line
                        break) for each file the folder holds, and links
                        the folder's name to <it>.planted
Paths are absolute (PATTERN a shell pattern); a test swaps folders under a
client this way while the client waits for the file.
"""
import argparse
import glob
import http.server
import os
import sys
import threading
import time

AUTH = "Basic dXNlcjpzZWNyZXQ="


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def send_body(self, code, body, length=None, headers=()):
        self.send_response(code)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def run_hook(self, path, suffix=""):
        hook = os.path.join(self.directory, ".hooks", os.path.basename(path) + suffix)
        try:
            with open(hook) as f:
                lines = f.read().splitlines()
            os.unlink(hook)
        except OSError:
            return
        for line in lines:
            words = line.split(" ", 2)
            if words[0] == "rename":
                os.rename(words[1], words[2])
            elif words[0] == "symlink":
                os.symlink(words[1], words[2])
            elif words[0] == "mkdir":
                os.makedirs(words[1], exist_ok=True)
            elif words[0] == "write":
                path = words[1]
                if glob.has_magic(os.path.dirname(path)):
                    path = os.path.join(sorted(glob.glob(os.path.dirname(path)))[0], os.path.basename(path))
                with open(path, "w") as f:
                    f.write(words[2] if len(words) > 2 else "")
            elif words[0] == "waitfor":
                limit = time.monotonic() + 60
                while not glob.glob(words[1]) and time.monotonic() < limit:
                    time.sleep(0.01)
            elif words[0] == "plant":
                folder = sorted(glob.glob(words[1]))[0]
                moved, planted = folder + ".moved", folder + ".planted"
                os.rename(folder, moved)
                os.mkdir(planted)
                for name in os.listdir(moved):
                    if os.path.isfile(os.path.join(moved, name)):
                        with open(os.path.join(planted, name), "w") as f:
                            f.write(words[2].replace("\\n", "\n") if len(words) > 2 else "")
                os.symlink(planted, folder)

    def copyfile(self, source, outputfile):
        # A file of ROOT: the hook for the middle of its body, if any.
        data = source.read()
        half = len(data) // 2
        outputfile.write(data[:half])
        outputfile.flush()
        self.run_hook(self.path.split("?", 1)[0], ".mid")
        outputfile.write(data[half:])

    def do_GET(self):
        if self.path.startswith("http://"):
            self.path = "/" + self.path.split("/", 3)[3] if self.path.count("/") >= 3 else "/"
        path = self.path.split("?", 1)[0]
        if path.rsplit("/", 1)[-1]:
            self.run_hook(path)
        if path.startswith("/status/"):
            code = int(path[len("/status/"):])
            self.send_body(code, b"status %d" % code)
        elif path.startswith("/short/"):
            n = int(path[len("/short/"):])
            self.send_body(200, b"x" * (n - 1), length=n)
            self.close_connection = True
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.write(b"x")
            self.wfile.flush()
            time.sleep(5)
            self.close_connection = True
        elif path.startswith("/drip/"):
            # "/drip/<length>/<milliseconds>": announces the length, then sends
            # one byte at a time with that pause between, until the client goes.
            n, pause = (int(x) for x in path[len("/drip/"):].split("/")[:2])
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            try:
                for _ in range(n):
                    self.wfile.write(b"d")
                    self.wfile.flush()
                    time.sleep(pause / 1000)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
        elif path.startswith("/unsized/"):
            n = int(path[len("/unsized/"):])
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            block = b"u" * 65536
            try:
                while n > 0:
                    self.wfile.write(block[:min(n, len(block))])
                    n -= len(block)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
        elif path == "/empty":
            self.send_body(200, b"")
        elif path == "/headers":
            self.send_body(200, str(self.headers).encode("latin-1"))
        elif path.startswith("/location/"):
            self.send_body(302, b"", headers=[("Location", path[len("/location/"):])])
        elif path.startswith("/unicode-host/"):
            target = "http://b\u00fccher.localhost:%d/%s" % (self.server.server_address[1], path[len("/unicode-host/"):])
            # Header values go out as Latin-1: these bytes are the UTF-8 of the address.
            self.send_body(302, b"", headers=[("Location", target.encode("utf-8").decode("latin-1"))])
        elif path.startswith("/redirect/"):
            self.send_body(302, b"", headers=[("Location", "/" + path[len("/redirect/"):])])
        elif path.startswith("/auth/"):
            if self.headers.get("Authorization") != AUTH:
                self.send_body(401, b"denied", headers=[("WWW-Authenticate", 'Basic realm="t"')])
            else:
                self.path = "/" + path[len("/auth/"):]
                super().do_GET()
        else:
            super().do_GET()

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n)
        kind = self.headers.get("Content-Type", "").encode("latin-1")
        self.send_body(200, b"posted:" + kind + b":" + body)


def serve_http(root, ready, cert=None):
    handler = lambda *a, **k: Handler(*a, directory=root, **k)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    if cert:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    ready(server.server_address[1])
    threading.Thread(target=server.serve_forever, daemon=True).start()


def serve_ftp(root, ready):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import ThreadedFTPServer
    import logging
    logging.basicConfig(level=logging.CRITICAL)
    logging.getLogger("pyftpdlib").setLevel(logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user("user", "secret", root, perm="elr")
    authorizer.add_anonymous(root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = True
    server = ThreadedFTPServer(("127.0.0.1", 0), handler)
    ready(server.address[1])
    threading.Thread(target=server.serve_forever, kwargs={"handle_exit": False}, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["http", "https", "ftp"])
    parser.add_argument("--cert", help="certificate and key (PEM) for https")
    parser.add_argument("root")
    parser.add_argument("--lifetime", type=float, default=600.0)
    args = parser.parse_args()
    root = os.path.abspath(args.root)

    def ready(port):
        sys.stdout.write("PORT %d\n" % port)
        sys.stdout.flush()

    if args.kind == "ftp":
        serve_ftp(root, ready)
    else:
        serve_http(root, ready, args.cert if args.kind == "https" else None)
    done = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    done.wait(args.lifetime)
    os._exit(0)


if __name__ == "__main__":
    main()
