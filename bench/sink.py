#!/usr/bin/env python3
"""A loopback job-service sink for the benchmarks.

Reads every request body in large blocks and throws it away, so that the
sender, not the sink, sets the pace. POST /api/jobs answers a new job; each
job answers "running" to its first POLLS-1 polls and "done" to the next.
Prints the port it listens on, then serves until killed.
"""
import itertools
import json
import socket
import sys
import threading

polls_needed = int(sys.argv[1]) if len(sys.argv) > 1 else 1
counter = itertools.count(1)
polls = {}
lock = threading.Lock()
BLOCK = 1 << 20


def read_head(conn, buf):
    while b"\r\n\r\n" not in buf:
        chunk = conn.recv(65536)
        if not chunk:
            return None, b""
        buf += chunk
    head, rest = buf.split(b"\r\n\r\n", 1)
    return head.decode("latin-1"), rest


def discard(conn, rest, length):
    left = length - len(rest)
    block = bytearray(BLOCK)
    view = memoryview(block)
    while left > 0:
        n = conn.recv_into(view, min(BLOCK, left))
        if n == 0:
            break
        left -= n


def answer(conn, status, obj):
    body = json.dumps(obj).encode()
    conn.sendall(b"HTTP/1.1 %d OK\r\nContent-Type: application/json\r\n"
                 b"Content-Length: %d\r\nConnection: close\r\n\r\n" % (status, len(body)) + body)


def serve(conn):
    with conn:
        head, rest = read_head(conn, b"")
        if head is None:
            return
        lines = head.split("\r\n")
        method, target = lines[0].split(" ")[:2]
        headers = {k.strip().lower(): v.strip() for k, v in
                   (line.split(":", 1) for line in lines[1:] if ":" in line)}
        if method == "POST":
            if headers.get("expect", "").lower() == "100-continue":
                conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            discard(conn, rest, int(headers.get("content-length", "0")))
            job = "j%d" % next(counter)
            answer(conn, 200, {"job_id": job, "status": "queued"})
        elif target == "/api/health":
            answer(conn, 200, {"status": "ok"})
        elif target.startswith("/api/jobs/"):
            job = target.rsplit("/", 1)[1]
            with lock:
                polls[job] = polls.get(job, 0) + 1
                done = polls[job] >= polls_needed
            answer(conn, 200, {"job_id": job, "status": "done" if done else "running",
                               "stage": "analyze"})
        else:
            answer(conn, 404, {"error": "not found"})


def main():
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(64)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
