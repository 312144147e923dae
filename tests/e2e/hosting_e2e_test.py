#!/usr/bin/python3
"""End to end with real processes on loopback: the backend stand-in, a dedicated server set up
through its environment and a ".env" file, and protocol clients (the load generator, and
python3-websockets clients whose frames follow docs/protocol.md).

Usage: hosting_e2e_test.py ZOOVANTA STANDIN LOADGEN
"""
import asyncio
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

import websockets

ZOOVANTA = STANDIN = LOADGEN = None
ANON = "sb_publishable_standin_anon"
SERVICE = "sb_secret_standin_service"


# --- docs/protocol.md ----------------------------------------------------------------------

def message_id(name):
    h = 2166136261
    for byte in name.encode():
        h = ((h ^ byte) * 16777619) & 0xFFFFFFFF
    return h


def unsigned(n):
    out = bytearray()
    while True:
        low, n = n & 0x7F, n >> 7
        out.append(low | (0x80 if n else 0))
        if not n:
            return bytes(out)


def read_unsigned(data, pos):
    value = shift = 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, pos


def text(value):
    raw = value.encode()
    return unsigned(len(raw) + 1) + raw


def message(name, payload=b""):
    return unsigned(message_id(name)) + unsigned(len(payload)) + payload


def messages(batch):
    pos, out = 0, []
    while pos < len(batch):
        mid, pos = read_unsigned(batch, pos)
        length, pos = read_unsigned(batch, pos)
        out.append((mid, batch[pos:pos + length]))
        pos += length
    return out


PROTOCOL_VERSION = 5  # the document's "Protocol version"
HELLO = message("zoo.Hello", unsigned(PROTOCOL_VERSION))
AUTH_REQUEST = "SupabaseAuthenticator.AuthRequestMessage"
AUTH_RESPONSE = "SupabaseAuthenticator.AuthResponseMessage"


def auth_response(payload):
    code = payload[0]
    length, pos = read_unsigned(payload, 1)
    return code, payload[pos:pos + length - 1].decode()


async def authenticate(port, token):
    """Opens a connection, sends the token, returns (websocket, code, message)."""
    ws = await websockets.connect(f"ws://127.0.0.1:{port}/", close_timeout=3)
    await ws.send(HELLO + message(AUTH_REQUEST, text(token)))
    while True:
        frame = await asyncio.wait_for(ws.recv(), 10)
        for mid, payload in messages(frame):
            if mid == message_id(AUTH_RESPONSE):
                code, text_ = auth_response(payload)
                return ws, code, text_


# --- Processes ---------------------------------------------------------------------------

class Process:
    """A child whose output lines are collected as they come."""

    def __init__(self, args, cwd=None, env=None):
        self.lines = []
        self.proc = subprocess.Popen(args, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.rstrip("\n"))

    def wait_for(self, pattern, timeout=30, count=1):
        """The `count`-th line matching `pattern`, waiting up to `timeout` seconds for it."""
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        while time.monotonic() < deadline:
            found = [m for m in map(regex.search, list(self.lines)) if m]
            if len(found) >= count:
                return found[count - 1]
            if self.proc.poll() is not None and not self.reader.is_alive():
                break
            time.sleep(0.05)
        raise AssertionError(f"no line matching {pattern!r}; last lines:\n" +
                             "\n".join(self.lines[-30:]))

    def stop(self, sig=signal.SIGTERM, timeout=15):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            # A hung child is killed rather than left running after the test.
            self.proc.kill()
            self.proc.wait(timeout=timeout)
            raise
        self.reader.join(timeout=5)
        return code


def backend(base, path, token=SERVICE, body=None, method="POST"):
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(base + path, data=data, method=method, headers={
        "Content-Type": "application/json", "apikey": ANON, "Authorization": "Bearer " + token})
    try:
        with urllib.request.urlopen(request, timeout=10) as reply:
            return reply.status, json.loads(reply.read() or b"null")
    except urllib.error.HTTPError as error:
        return error.code, json.loads(error.read() or b"null")


def server_match(base, body):
    return backend(base, "/functions/v1/server-match", body=body)


def sign_up(base, email):
    status, reply = backend(base, "/auth/v1/signup", token=ANON,
                            body={"email": email, "password": "secret123", "data": None})
    assert status == 200, reply
    return reply["access_token"], reply["user"]["id"]


def start_standin(args=()):
    standin = Process([STANDIN] + list(args))
    return standin, standin.wait_for(r"^(http://127\.0\.0\.1:\d+)$").group(1)


class Server(Process):
    """One dedicated server configured by environment and ".env", registered with `base`."""

    def __init__(self, base, time_scale=None):
        self.dir = tempfile.mkdtemp(prefix="zoo-e2e-")
        with open(os.path.join(self.dir, ".env"), "w") as env_file:
            # The deployment's own file: key, address and port.
            env_file.write(f"key={SERVICE}\nIP_ADDRESS=127.0.0.1\nINTERNAL_PORT=0\n")
        env = dict(os.environ, SUPABASE_URL=base, SUPABASE_ANON_KEY=ANON,
                   BIND_ADDRESS="127.0.0.1")
        if time_scale:
            env["ZOOVANTA_TIME_SCALE"] = str(time_scale)
        super().__init__([ZOOVANTA], cwd=self.dir, env=env)
        self.port = int(self.wait_for(r"\[Server\] Listening on port (\d+)").group(1))
        self.wait_for(r"Successfully batched 5 matches")

    def rooms(self):
        """Every room id this server bound."""
        return {m.group(1) for m in map(re.compile(r"Assigned ([0-9a-f-]{36}) to MatchManager")
                                        .search, list(self.lines)) if m}

    def results(self):
        """The result record of every match it declared, by room id."""
        out = {}
        for line in list(self.lines):
            found = re.search(r"\[GameManager\] Match ([0-9a-f-]{36}) ended: (\{.*\})$", line)
            if found:
                out[found.group(1)] = json.loads(found.group(2))
        return out

    def stop(self, sig=signal.SIGINT, timeout=15):
        code = super().stop(sig, timeout)
        shutil.rmtree(self.dir, ignore_errors=True)
        return code


class Deployment:
    """The stand-in and one dedicated server."""

    def __init__(self, time_scale=None, standin_args=()):
        self.standin, self.base = start_standin(standin_args)
        self.server = Server(self.base, time_scale)
        self.port = self.server.port

    def close(self):
        try:
            server_code = self.server.stop()
        finally:
            # The stand-in goes too when the server had to be killed.
            standin_code = self.standin.stop()
        return server_code, standin_code


class HostingEndToEnd(unittest.TestCase):
    def test_two_clients_play_a_match_and_the_results_land(self):
        # Sped up, but not so far that the room's 25 s wait for a listed player who has not
        # joined yet runs out while a slow machine is still connecting.
        deployment = Deployment(time_scale=4)
        try:
            loadgen = Process([LOADGEN, "--backend", deployment.base, "--anon-key", ANON,
                               "--clients", "2", "--matches", "1", "--seconds", "240"])
            self.assertEqual(loadgen.proc.wait(timeout=260), 0, "\n".join(loadgen.lines[-20:]))
            loadgen.reader.join(timeout=5)
            room = loadgen.wait_for(r"match ([0-9a-f-]{36}) finished").group(1)
            # Each client closed its connection itself and the server answered; the server saw
            # goodbyes, not dropped sockets.
            ends = [l for l in loadgen.lines if l.startswith("[loadgen] end ")]
            self.assertTrue(any("after its match's end: closed, the server answered (1000)" in l
                                for l in ends), ends)
            for line in ends:
                self.assertRegex(line, r"(after its match's end|at the run's stop): closed, the "
                                       r"server answered \(1000\)$")
            deployment.server.wait_for(r"\[Transport\] Connection \d+ closed by the peer \(1000\)",
                                       count=2)
            self.assertEqual([l for l in deployment.server.lines
                              if "without a close frame" in l], [])
            # The room is released, and the trophies and the match row are written.
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                status, _ = server_match(deployment.base, {"action": "get_room_status",
                                                           "gameID": room})
                if status == 404:
                    break
                time.sleep(0.2)
            self.assertEqual(status, 404, "the room was not released with end_match")
            deployment.server.wait_for(r"\[MatchManager\].*" + room)
            _, rows = backend(deployment.base, "/rest/v1/matches?match_uuid=eq." + room,
                              method="GET")
            self.assertEqual(len(rows), 1)
            _, profiles = backend(deployment.base, "/rest/v1/profiles", method="GET")
            changed = [p for p in profiles if p.get("trophies")]
            self.assertTrue(changed, "no trophy change landed")
            # Every call the server addressed to a player reached it.
            dropped = [l for l in deployment.server.lines if "does not observe it dropped" in l]
            self.assertEqual(dropped, [])
        finally:
            self.assertEqual(deployment.close()[0], 0)

    def test_bad_token_gets_code_1_and_is_closed_after_one_second(self):
        deployment = Deployment()
        try:
            async def run():
                ws, code, text_ = await authenticate(deployment.port, "not-a-token")
                answered = time.monotonic()
                self.assertEqual((code, text_), (1, "Authentication Failed"))
                await asyncio.wait_for(ws.wait_closed(), 5)
                waited = time.monotonic() - answered
                self.assertEqual(ws.close_code, 1008)
                self.assertGreater(waited, 0.8)
                self.assertLess(waited, 3)
            asyncio.run(run())
        finally:
            deployment.close()

    def test_client_that_drops_during_its_check_has_its_slot_cleared(self):
        # A slow user endpoint keeps the check open while the client leaves.
        deployment = Deployment(standin_args=["--delay", "/auth/v1/user=500"])
        try:
            token, user = sign_up(deployment.base, "drop@example.com")
            _, seat = backend(deployment.base, "/functions/v1/join-queue", token=token, body={})
            room = seat["matchId"]

            async def run():
                ws = await websockets.connect(f"ws://127.0.0.1:{deployment.port}/")
                await ws.send(HELLO + message(AUTH_REQUEST, text(token)))
                await ws.close()
            asyncio.run(run())
            deployment.server.wait_for(r"disconnected during token verification")
            deployment.server.wait_for(r"Found match " + room + " for disconnected client")
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                _, row = server_match(deployment.base, {"action": "get_room_status",
                                                        "gameID": room})
                if row.get("PLAYER1") is None:
                    break
                time.sleep(0.1)
            self.assertIsNone(row.get("PLAYER1"), f"slot of {user} still held")
        finally:
            deployment.close()

    def test_top_up_adds_five_rooms_at_two_or_fewer_open(self):
        deployment = Deployment()
        try:
            tokens = [sign_up(deployment.base, f"p{i}@example.com")[0] for i in range(6)]
            for token in tokens:  # pairs fill three of the five rooms
                backend(deployment.base, "/functions/v1/join-queue", token=token, body={})
            _, count = server_match(deployment.base, {"action": "get_open_room_count"})
            self.assertEqual(count["openRooms"], 2)

            async def run():
                ws, code, _ = await authenticate(deployment.port, tokens[0])
                self.assertEqual(code, 0)
                # Admission: the client asks for its player object.
                await ws.send(message("zoo.Ready") + message("zoo.AddPlayer"))
                deployment.server.wait_for(r"Low on rooms \(<= 2\)\. Creating 5 more\.")
                deployment.server.wait_for(r"Successfully batched 5 matches.*", timeout=10)
                # Counted while the client is still in: its leaving frees its seat, and the
                # room it leaves counts as open again.
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline:
                    _, count = server_match(deployment.base, {"action": "get_open_room_count"})
                    if count["openRooms"] == 7:
                        break
                    time.sleep(0.1)
                self.assertEqual(count["openRooms"], 7)
                await ws.close()
            asyncio.run(run())
        finally:
            deployment.close()

    def test_heartbeats_every_seven_seconds_and_sigterm_stops_cleanly(self):
        deployment = Deployment()
        try:
            token, _ = sign_up(deployment.base, "beat@example.com")
            backend(deployment.base, "/functions/v1/join-queue", token=token, body={})
            deployment.server.wait_for(r"\[SupabaseHeartbeat\] Sending Redis heartbeat", count=2)

            async def run():
                ws, code, _ = await authenticate(deployment.port, token)
                self.assertEqual(code, 0)
                deployment.server.proc.send_signal(signal.SIGTERM)
                await asyncio.wait_for(ws.wait_closed(), 5)
                self.assertEqual(ws.close_code, 1001)
            asyncio.run(run())
            # No match runs: the drain releases the rooms and the server stops by itself.
            self.assertEqual(deployment.server.proc.wait(timeout=15), 0)
            deployment.server.reader.join(timeout=5)
            deployment.server.wait_for(r"\[Server\] Drained: ")
            self.assertIn("[Server] Stopped.", deployment.server.lines[-1])
            beats = []
            for line in deployment.server.lines:
                found = re.search(r"\[(\d\d):(\d\d):(\d\d\.\d+)\] \[info\] \[SupabaseHeartbeat\] "
                                  r"Sending Redis heartbeat for 5 active matches: (.*)$", line)
                if found:
                    h, m, s, ids = found.groups()
                    beats.append((int(h) * 3600 + int(m) * 60 + float(s), ids))
            self.assertGreaterEqual(len(beats), 2)
            for (t0, ids0), (t1, ids1) in zip(beats, beats[1:]):
                self.assertAlmostEqual(t1 - t0, 7.0, delta=0.5)
                self.assertEqual(ids0, ids1)  # the same rooms in the same order
        finally:
            deployment.close()

    def test_two_servers_share_the_store_and_one_drains_on_sigterm_while_the_other_serves(self):
        standin, base = start_standin()
        servers = []
        loadgens = []
        try:
            # Sped up as far as the room's wait for a listed player allows on a slow machine.
            first, second = Server(base, time_scale=4), Server(base, time_scale=4)
            servers += [first, second]

            def loadgen(clients):
                process = Process([LOADGEN, "--backend", base, "--anon-key", ANON,
                                   "--clients", str(clients), "--matches-per-client", "2" if
                                   clients > 2 else "1", "--seconds", "240"])
                loadgens.append(process)
                return process

            # Twelve players fill the first server's five rooms and one of the second's, then
            # play a second match each.
            players = loadgen(12)
            for server in servers:
                server.wait_for(r"\[MatchManager\] Both players authenticated", timeout=60)
            first_rooms = first.rooms()

            first.proc.send_signal(signal.SIGTERM)
            draining = first.wait_for(r"\[Server\] SIGTERM: draining.* (\d+) running matches")
            self.assertGreater(int(draining.group(1)), 0, "no live match to keep")
            # New players find rooms, on the server that still serves.
            late = loadgen(2)
            self.assertEqual(late.proc.wait(timeout=200), 0, "\n".join(late.lines[-20:]))
            late.reader.join(timeout=5)
            late_room = late.wait_for(r"match ([0-9a-f-]{36}) finished").group(1)
            self.assertIn(late_room, second.rooms())

            # The stopped server played its matches to their results and left by itself.
            self.assertEqual(first.proc.wait(timeout=200), 0, "\n".join(first.lines[-30:]))
            first.reader.join(timeout=5)
            first.wait_for(r"\[Server\] Drained: ")
            self.assertEqual([l for l in first.lines if "Cut short" in l], [])
            self.assertEqual(players.proc.wait(timeout=240), 0, "\n".join(players.lines[-20:]))
            players.reader.join(timeout=5)

            # Both held matches; every match was played to its result and every result landed.
            finished = set()
            for process in (players, late):
                for line in process.lines:
                    found = re.search(r"match ([0-9a-f-]{36}) finished", line)
                    if found:
                        finished.add(found.group(1))
            results = {**first.results(), **second.results()}
            self.assertTrue(finished & first_rooms)
            self.assertTrue(finished & second.rooms())
            self.assertEqual(len(finished), 13)  # 12 players twice, 2 late players once
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                _, rows = backend(base, "/rest/v1/matches", method="GET")
                if len(rows) >= sum(1 for r in finished if results[r]["winner"]):
                    break
                time.sleep(0.2)
            landed = {row["match_uuid"]: row for row in rows}
            for room in finished:
                self.assertIn(room, results, "no result declared")
                if results[room]["winner"] is None:
                    continue  # a draw writes nothing
                self.assertIn(room, landed, "no match row")
                self.assertEqual(landed[room]["winner"], results[room]["winner"])

            # No room row names the stopped server.
            for room in first_rooms:
                status, _ = server_match(base, {"action": "get_room_status", "gameID": room})
                self.assertEqual(status, 404, room)
        finally:
            for process in loadgens:
                process.stop(signal.SIGINT)
            for server in servers:
                server.stop()
            standin.stop()


if __name__ == "__main__":
    ZOOVANTA, STANDIN, LOADGEN = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(verbosity=2)
