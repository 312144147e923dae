#!/usr/bin/python3
"""The load generator's count of how its connections ended, against a fake backend and a fake
game server on loopback that end each connection one way.

Usage: load_generator_ends_test.py LOADGEN
"""
import base64
import hashlib
import json
import re
import socket
import struct
import subprocess
import sys
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from hosting_e2e_test import message, text

LOADGEN = None
ROOM = "6a1f1c3e-0000-4000-8000-000000000001"


def goodbye(reason):
    return message("zoo.Goodbye", text(reason))


class Backend(ThreadingHTTPServer):
    """Signs every guest up and hands each a seat on the game server at `game_port`."""

    def __init__(self, game_port):
        self.game_port = game_port
        super().__init__(("127.0.0.1", 0), BackendHandler)


class BackendHandler(BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path == "/auth/v1/signup":
            body = {"access_token": "guest-token"}
        else:
            body = {"matchId": ROOM, "ip": f"127.0.0.1:{self.server.game_port}"}
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def read_frame(conn):
    """(opcode, payload) of the client's next frame (clients mask theirs)."""
    first, second = read_exactly(conn, 2)
    length = second & 0x7F
    if length == 126:
        length = struct.unpack("!H", read_exactly(conn, 2))[0]
    elif length == 127:
        length = struct.unpack("!Q", read_exactly(conn, 8))[0]
    mask = read_exactly(conn, 4) if second & 0x80 else b"\0\0\0\0"
    payload = bytes(b ^ mask[i % 4] for i, b in enumerate(read_exactly(conn, length)))
    return first & 0x0F, payload


def send_frame(conn, opcode, payload=b""):
    assert len(payload) < 126
    conn.sendall(bytes([0x80 | opcode, len(payload)]) + payload)


def close_frame(code, reason=""):
    return struct.pack("!H", code) + reason.encode()


class GamePeer:
    """Accepts connections and treats each with `behave(conn, peer)`."""

    def __init__(self, behave):
        self.behave = behave
        self.closes = []  # the codes of the client's close frames
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen()
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        try:
            self.behave(conn, self)
        except (ConnectionError, OSError):
            pass
        finally:
            conn.close()

    def close(self):
        self.listener.close()


def upgrade(conn):
    request = b""
    while b"\r\n\r\n" not in request:
        chunk = conn.recv(4096)
        if not chunk:
            raise ConnectionError("closed")
        request += chunk
    key = re.search(rb"Sec-WebSocket-Key: *(\S+)", request, re.I).group(1)
    accept = base64.b64encode(
        hashlib.sha1(key + b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest())
    conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                 b"Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + b"\r\n\r\n")


def answer_until_closed(conn, peer):
    """Answers pings, and the client's close frame with the same code."""
    while True:
        opcode, payload = read_frame(conn)
        if opcode == 0x9:
            send_frame(conn, 0xA, payload)
        elif opcode == 0x8:
            peer.closes.append(struct.unpack("!H", payload[:2])[0] if payload else None)
            send_frame(conn, 0x8, payload[:2])
            return


def refuses_the_upgrade(conn, peer):
    conn.recv(4096)
    conn.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")


def closes_with_a_code(conn, peer):
    upgrade(conn)
    read_frame(conn)  # the client's greeting and token
    send_frame(conn, 0x8, close_frame(4001, "no such room"))
    answer_until_closed(conn, peer)


def says_goodbye(conn, peer):
    upgrade(conn)
    read_frame(conn)
    send_frame(conn, 0x2, goodbye("go away"))
    send_frame(conn, 0x8, close_frame(1008, "go away"))
    answer_until_closed(conn, peer)


def drops_the_socket(conn, peer):
    upgrade(conn)
    read_frame(conn)
    conn.shutdown(socket.SHUT_RDWR)


def holds_it(conn, peer):
    upgrade(conn)
    answer_until_closed(conn, peer)


def nothing_listens():
    """A port on which nothing listens any more."""
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class LoadGeneratorEnds(unittest.TestCase):
    def run_loadgen(self, game_port, seconds):
        backend = Backend(game_port)
        threading.Thread(target=backend.serve_forever, daemon=True).start()
        try:
            result = subprocess.run(
                [LOADGEN, "--backend", f"http://127.0.0.1:{backend.server_address[1]}",
                 "--anon-key", "anon", "--clients", "1", "--seconds", str(seconds),
                 "--ends", "1"],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
        finally:
            backend.shutdown()
            backend.server_close()
        return result.stdout.splitlines()

    def test_each_kind_of_end_is_counted_with_its_cause(self):
        cases = [
            ("nothing listens", None, r"connecting: failed at connect: Connection refused"),
            ("the upgrade is refused", refuses_the_upgrade,
             r"connecting: failed at websocket handshake: .+"),
            ("the server closes with a code", closes_with_a_code,
             r"before admission: closed by the server \(4001\): no such room"),
            ("the server says goodbye", says_goodbye,
             r"before admission: closed by the server's zoo\.Goodbye \(go away\) \(1008\).*"),
            ("the server drops the socket", drops_the_socket,
             r"before admission: cut without a close frame: .+"),
        ]
        for name, behave, expected in cases:
            with self.subTest(name):
                peer = GamePeer(behave) if behave else None
                try:
                    lines = self.run_loadgen(peer.port if peer else nothing_listens(), 2.5)
                finally:
                    if peer:
                        peer.close()
                counted = [re.match(r"\[loadgen\] end +(\d+) (.*)$", l) for l in lines]
                counted = [(int(m.group(1)), m.group(2)) for m in counted if m]
                each = [l for l in lines if re.match(r"\[loadgen\] client 0, match ", l)]
                self.assertTrue(counted, "\n".join(lines[-20:]))
                for _, how in counted:
                    self.assertRegex(how, "^" + expected + "$")
                # A line as each ended, and the summary adds them up.
                self.assertEqual(len(each), sum(n for n, _ in counted))
                total = re.search(r"\[loadgen\] (\d+) connections ended", "\n".join(lines))
                self.assertEqual(int(total.group(1)), len(each))

    def test_a_connection_open_at_the_stop_is_closed_with_a_close_frame(self):
        peer = GamePeer(holds_it)
        try:
            lines = self.run_loadgen(peer.port, 2)
        finally:
            peer.close()
        ends = [l for l in lines if l.startswith("[loadgen] end ")]
        self.assertEqual(ends, ["[loadgen] end      1 at the run's stop: closed, the server "
                                "answered (1000)"], "\n".join(lines[-20:]))
        self.assertEqual(peer.closes, [1000])


if __name__ == "__main__":
    LOADGEN = sys.argv[1]
    del sys.argv[1]
    unittest.main()
