"""HTTP (or, with --cert and --key, HTTPS) server for the loading tests.

Listens on 127.0.0.1 on a free port and prints "PORT <n>" once it accepts connections.
Paths:
  /files/NAME            the file from --root, with Content-Length
  /status/CODE           that status with a short body
  /redirect?to=URL       302 to URL
  /loop                  302 to itself, forever
  /nolength/NAME         the file without Content-Length; the connection close ends it
  /chunked/NAME          the file in chunked transfer encoding
  /slow/NAME?first=N&delay=S
                         Content-Length, the first N bytes, a pause of S seconds, the rest
  /echo                  the request's header lines as received, a blank line, the body
"""
import argparse
import os
import ssl
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    root = "."

    def log_message(self, *args):
        pass

    def _file(self, name):
        path = os.path.join(self.root, os.path.basename(name))
        with open(path, "rb") as f:
            return f.read()

    def _send(self, code, body, headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        self.do_GET()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        arg = parts[2] if len(parts) > 2 else ""
        try:
            if kind == "files":
                self._send(200, self._file(arg))
            elif kind == "status":
                self._send(int(arg), b"status page")
            elif kind == "redirect":
                self._send(302, b"", [("Location", query["to"][0])])
            elif kind == "loop":
                self._send(302, b"", [("Location", "/loop")])
            elif kind == "nolength":
                body = self._file(arg)
                self.send_response(200)
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body)
                self.close_connection = True
            elif kind == "chunked":
                body = self._file(arg)
                self.protocol_version = "HTTP/1.1"
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.send_header("Connection", "close")
                self.end_headers()
                for i in range(0, len(body), 1000):
                    piece = body[i:i + 1000]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
                self.close_connection = True
            elif kind == "slow":
                body = self._file(arg)
                first = int(query.get("first", ["0"])[0])
                delay = float(query.get("delay", ["1"])[0])
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[:first])
                self.wfile.flush()
                time.sleep(delay)
                self.wfile.write(body[first:])
            elif kind == "echo":
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length) if length > 0 else b""
                lines = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items())
                text = "%s %s\n%s\n" % (self.command, self.path, lines)
                self._send(200, text.encode("latin-1") + body)
            else:
                self._send(404, b"not found")
        except (FileNotFoundError, KeyError, ValueError):
            self._send(404, b"not found")
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=".")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    Handler.root = args.root
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
