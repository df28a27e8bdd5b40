"""TCP peer for the socket tests, on 127.0.0.1 at a free port; prints "PORT <n>".
Modes:
  close        accept, then close at once
  send N       accept, send N bytes (i % 251 for byte i), keep the connection open
               until the other side closes
  flood        accept, send without end until the other side closes
"""
import socket
import sys


def main():
    mode = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        try:
            if mode == "close":
                conn.close()
                continue
            if mode == "send":
                n = int(sys.argv[2])
                conn.sendall(bytes(i % 251 for i in range(n)))
            elif mode == "flood":
                block = bytes(range(256)) * 64
                while True:
                    conn.sendall(block)
            while conn.recv(4096):
                pass
        except OSError:
            pass
        finally:
            conn.close()


if __name__ == "__main__":
    main()
