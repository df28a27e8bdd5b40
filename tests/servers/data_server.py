"""HTTP server for the data-loading tests: records what each request carried.

Listens on 127.0.0.1 on a free port and prints "PORT <n>". Paths (any method):
  /files/NAME     the file NAME from the folder given as the first argument
  /rec/...        records the request and answers "ok=1"
  /bytes/HEX      answers with those bytes
  /status/CODE    answers with that status
  /big/N          answers N bytes of "a" with Content-Length
  /log            answers every record so far, one request per line:
                  METHOD raw-path | header lines in order (Host left out) | body
                  with the server's port written as PORT and bytes outside
                  printable ASCII as \\xHH
"""
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = "."
RECORDS = []
LOCK = threading.Lock()


def shown(data, port):
    text = "".join(chr(b) if 32 <= b < 127 and b != 92 else "\\x%02x" % b for b in data)
    return text.replace(str(port), "PORT")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def _reply(self, code, body, content_type="text/plain"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _handle(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        port = self.server.server_address[1]
        parts = self.path.split("?", 1)[0].split("/")
        kind = parts[1] if len(parts) > 1 else ""
        if kind == "rec":
            lines = [k + ": " + v for k, v in self.headers.items() if k.lower() != "host"]
            record = "%s %s | %s | %s" % (self.command, shown(self.path.encode("latin-1"), port),
                                          " / ".join(shown(l.encode("latin-1"), port) for l in lines),
                                          shown(body, port))
            with LOCK:
                RECORDS.append(record)
            self._reply(200, b"ok=1")
        elif kind == "files":
            with open(os.path.join(ROOT, os.path.basename(parts[2])), "rb") as f:
                self._reply(200, f.read(), "application/octet-stream")
        elif kind == "bytes":
            self._reply(200, bytes.fromhex(parts[2]))
        elif kind == "status":
            self._reply(int(parts[2]), b"status")
        elif kind == "big":
            self._reply(200, b"a" * int(parts[2]))
        elif kind == "log":
            with LOCK:
                text = "\n".join(RECORDS)
            self._reply(200, text.encode("latin-1"))
        else:
            self._reply(404, b"no")

    do_GET = _handle
    do_POST = _handle


def main():
    global ROOT
    if len(sys.argv) > 1:
        ROOT = sys.argv[1]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
