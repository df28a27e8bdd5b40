"""Peer for the XMLSocket tests: zero-terminated messages on 127.0.0.1 at a free port;
prints "PORT <n>". Every connection answers each message it receives:
  close     closes the connection
  big       one message of 3000 "b" bytes
  utf16     two messages: "\xfe\xff" + UTF-16BE text, "\xff\xfe" + UTF-16LE text
  twice     "abc" and "def" in one write
  many      "m1", "m2" and "m3" in one write
  flood     40 MiB without a zero byte, then "after"
  stall     stops reading for a second, then reads on and reports "got N" once N bytes
            (the zero bytes included) have arrived since the stall began; N is the
            number after the word ("stall 16777217")
  anything else: "echo:" and the message
"""
import socket
import sys
import threading
import time


def serve(conn):
    buffer = b""
    try:
        while True:
            data = conn.recv(65536)
            if not data:
                return
            buffer += data
            while b"\0" in buffer:
                message, buffer = buffer.split(b"\0", 1)
                if message == b"close":
                    conn.close()
                    return
                elif message == b"big":
                    conn.sendall(b"b" * 3000 + b"\0")
                elif message == b"utf16":
                    text = "\u65e5\u672c"
                    conn.sendall(b"\xfe\xff" + text.encode("utf-16-be") + b"\0" +
                                 b"\xff\xfe" + text.encode("utf-16-le") + b"\0")
                elif message == b"twice":
                    conn.sendall(b"abc\0def\0")
                elif message == b"many":
                    conn.sendall(b"m1\0m2\0m3\0")
                elif message == b"flood":
                    block = b"f" * (1 << 20)
                    for _ in range(40):
                        conn.sendall(block)
                    conn.sendall(b"\0after\0")
                elif message.startswith(b"stall "):
                    expected = int(message.split()[1])
                    time.sleep(1.0)
                    got = len(buffer)
                    buffer = b""
                    while got < expected:
                        data = conn.recv(1 << 20)
                        if not data:
                            return
                        got += len(data)
                    conn.sendall(b"got %d\0" % got)
                else:
                    conn.sendall(b"echo:" + message + b"\0")
    except OSError:
        pass
    finally:
        conn.close()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
