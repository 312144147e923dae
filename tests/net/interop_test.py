#!/usr/bin/python3
"""A Zoovanta server against python3-websockets, a WebSocket client nobody here wrote.

Every frame is built from docs/protocol.md alone (message ids, integer and text forms,
batches, close codes), so a gap in the document fails this test.

Usage: interop_test.py SERVER_EXECUTABLE
"""
import asyncio
import base64
import os
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

import websockets

SERVER = None


# --- The document's forms ---------------------------------------------------------------

def message_id(name):
    """32-bit FNV-1a of the message name."""
    h = 2166136261
    for byte in name.encode():
        h ^= byte
        h = (h * 16777619) & 0xFFFFFFFF
    return h


def unsigned(n):
    """LEB128."""
    out = bytearray()
    while True:
        low = n & 0x7F
        n >>= 7
        if n:
            out.append(low | 0x80)
        else:
            out.append(low)
            return bytes(out)


def read_unsigned(data, pos):
    value, shift = 0, 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, pos


def message(name, payload=b""):
    """One message of a batch: id, then the payload as a byte block."""
    return unsigned(message_id(name)) + unsigned(len(payload)) + payload


def messages(batch):
    """(id, payload) for each message of a received batch."""
    pos, out = 0, []
    while pos < len(batch):
        mid, pos = read_unsigned(batch, pos)
        length, pos = read_unsigned(batch, pos)
        out.append((mid, batch[pos:pos + length]))
        pos += length
    return out


def read_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed inside a frame")
        data += chunk
    return data


def read_frame(sock):
    """(opcode, payload) of one unmasked server frame (RFC 6455 framing)."""
    first, second = read_exactly(sock, 2)
    length = second & 0x7F
    if length == 126:
        length = struct.unpack(">H", read_exactly(sock, 2))[0]
    elif length == 127:
        length = struct.unpack(">Q", read_exactly(sock, 8))[0]
    return first & 0x0F, read_exactly(sock, length)


# --- Server process ------------------------------------------------------------------------

def start_server():
    proc = subprocess.Popen([SERVER], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = proc.stdout.readline().split()
    assert line and line[0] == "PORT", "server did not report its port"
    proc.log = []
    proc.log_reader = threading.Thread(
        target=lambda: proc.log.extend(iter(proc.stderr.readline, "")), daemon=True)
    proc.log_reader.start()
    return proc, int(line[1])


def wait_for_log(proc, fragment, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if any(fragment in line for line in list(proc.log)):
            return
        time.sleep(0.02)
    raise AssertionError(f"no log line with {fragment!r}; last lines:\n" + "".join(proc.log[-20:]))


def stop_server(proc):
    if proc.poll() is None:
        proc.terminate()
    code = proc.wait(timeout=10)
    proc.stdout.close()
    proc.log_reader.join(timeout=5)
    proc.stderr.close()
    return code


async def connect(port):
    return await websockets.connect(f"ws://127.0.0.1:{port}/", close_timeout=3)


PROTOCOL_VERSION = 5  # the document's "Protocol version"


def hello():
    return message("zoo.Hello", unsigned(PROTOCOL_VERSION))


async def ready(ws):
    """The connect exchange: Hello first; this server authenticates nobody, so Ready follows."""
    await ws.send(hello() + message("zoo.Ready"))


class Interop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.proc, cls.port = start_server()

    @classmethod
    def tearDownClass(cls):
        stop_server(cls.proc)

    def test_connect_exchange_and_pings(self):
        async def run():
            ws = await connect(self.port)
            await ready(ws)
            # A WebSocket ping is answered by the server's pong.
            await asyncio.wait_for(await ws.ping(), 5)
            # The protocol's own ping comes back as a pong with the same time.
            sent_at = 1234.5
            await ws.send(message("zoo.Ping", struct.pack("<d", sent_at)))
            while True:
                frame = await asyncio.wait_for(ws.recv(), 5)
                for mid, payload in messages(frame):
                    if mid == message_id("zoo.Pong"):
                        self.assertEqual(struct.unpack("<d", payload)[0], sent_at)
                        await ws.close()
                        return
        asyncio.run(run())

    def test_malformed_message_is_closed_with_1002_and_its_reason(self):
        async def run():
            ws = await connect(self.port)
            await ready(ws)
            # A batch that ends inside a message id's byte.
            await ws.send(b"\x85")
            await asyncio.wait_for(ws.wait_closed(), 5)
            self.assertEqual(ws.close_code, 1002)
            self.assertEqual(ws.close_reason, "malformed batch")
        asyncio.run(run())

    def test_normal_close_is_answered(self):
        async def run():
            ws = await connect(self.port)
            await ready(ws)
            started = time.monotonic()
            await ws.close(1000, "bye")
            # The code of the server's own close frame: 1006 would mean none came.
            self.assertEqual(ws.close_code, 1000)
            self.assertLess(time.monotonic() - started, 2.5)
        asyncio.run(run())

    def test_text_frames_are_refused(self):
        async def text_frame(ws):
            await ws.send("a text frame")

        async def invalid_utf8(ws):
            # websockets sends only valid text: write the masked frame by hand.
            payload, mask = b"\xc3\x28", os.urandom(4)
            masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            ws.transport.write(bytes([0x81, 0x80 | len(payload)]) + mask + masked)

        cases = [
            # (name, send, close code, close reason, the server's warning)
            ("valid UTF-8", text_frame, 1003, "text frames are not accepted",
             ": it sent a text frame (1003)"),
            ("invalid UTF-8", invalid_utf8, 1007, "", " (1007): "),
        ]
        for name, send, code, reason, warning in cases:
            with self.subTest(name):
                async def run():
                    ws = await connect(self.port)
                    await ready(ws)
                    await send(ws)
                    await asyncio.wait_for(ws.wait_closed(), 5)
                    self.assertEqual((ws.close_code, ws.close_reason), (code, reason))
                asyncio.run(run())
                wait_for_log(self.proc, warning)

    def test_peer_that_never_answers_a_close_is_dropped_after_one_second(self):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        sock.sendall((
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        response = b""
        while b"\r\n\r\n" not in response:
            response += sock.recv(4096)
        self.assertTrue(response.startswith(b"HTTP/1.1 101"))
        # One masked binary frame: Hello, then a batch cut inside a message id.
        payload = hello() + b"\x85"
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        sock.sendall(bytes([0x82, 0x80 | len(payload)]) + mask + masked)
        opcode, body = read_frame(sock)
        while opcode != 0x8:  # the server's own pings may come first
            opcode, body = read_frame(sock)
        self.assertEqual(struct.unpack(">H", body[:2])[0], 1002)
        closed_frame_at = time.monotonic()
        # Never answer; the server must end the connection by itself.
        try:
            while sock.recv(4096):
                pass
        except ConnectionResetError:
            pass
        waited = time.monotonic() - closed_frame_at
        self.assertGreater(waited, 0.8)
        self.assertLess(waited, 5)
        sock.close()
        wait_for_log(self.proc, " without a close frame: no close frame came back within 1 s of ours")


class Shutdown(unittest.TestCase):
    def test_sigterm_sends_1001_to_every_connection_and_exits_0(self):
        proc, port = start_server()

        async def run():
            first = await connect(port)
            second = await connect(port)
            await ready(first)
            await ready(second)
            proc.terminate()
            for ws in (first, second):
                await asyncio.wait_for(ws.wait_closed(), 5)
                self.assertEqual(ws.close_code, 1001)
                self.assertEqual(ws.close_reason, "server shutting down")
        try:
            asyncio.run(run())
        finally:
            self.assertEqual(stop_server(proc), 0)


if __name__ == "__main__":
    SERVER = sys.argv.pop(1)
    unittest.main(verbosity=2)
