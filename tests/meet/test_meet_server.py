"""bolvex-meet itself, on loopback, with a client written from the protocol's
layout: a host registers and keeps its code, a guest joins by it and both are
told each other's addresses in the punch's order, a wrong or let-go code is
told at once, the probe port says what it saw, and the relay carries a
session's datagrams between its two members only, within its bound."""

import subprocess
import time
import unittest

from meet_wire import (MARKER, VERSION, ALPHABET, BUSY, CHALLENGE, GUEST, HOST, INTRODUCE, JOIN, LOOPBACK,
                       NO_SUCH_CODE, OTHER_VERSION, PROBE, REFUSAL,
                       read_reply, REGISTER, REGISTERED, RELAY,
                       RELAY_READY, RELEASE, SEEN, Client, Server, meet, request, tagged)

# What the server's defaults are (src/meet/meet_server.h): the relay's bytes a
# second and the guest's wait.
RELAY_BYTES_PER_S = 16384
GUEST_WAIT_MS = 300
# An ENet datagram in form: a header with the sent time and the checksum
# field (where the relay's tag goes), one command.
ENET_LIKE = bytes([0x80, 0x00, 0x12, 0x34, 0, 0, 0, 0, 0x85, 0xff, 0x00, 0x01, 0x00, 0x00, 0x00,
                   0x00])


class MeetServer(unittest.TestCase):

    def setUp(self):
        self.server = Server()
        self.clients = []
        self.addCleanup(self.stop)

    def stop(self):
        for client in self.clients:
            client.close()
        self.said = self.server.stop()

    def client(self, ip=LOOPBACK):
        c = Client(self.server, ip)
        self.clients.append(c)
        return c

    def met(self):
        host, guest, to_host, to_guest = meet(self.server)
        self.clients += [host, guest]
        return host, guest, to_host, to_guest

    def test_host_registers_keeps_its_code_and_lets_it_go(self):
        host = self.client()
        # The first word has no token: a challenge, then the code.
        host.send_raw(request(REGISTER, lan=("192.168.1.2", 7007)))
        challenge = host.next_reply()
        self.assertEqual(challenge["kind"], CHALLENGE)
        self.assertNotEqual(challenge["token"], bytes(8))
        registered = host.ask(REGISTER, lan=("192.168.1.2", 7007))
        self.assertEqual(registered["kind"], REGISTERED)
        self.assertEqual(len(registered["code"]), 6)
        self.assertEqual([c for c in registered["code"] if c not in ALPHABET], [])
        self.assertEqual(registered["seen"], host.address)
        self.assertGreaterEqual(registered["lifetime"], 10)
        # Registering again is the refresh: the same code.
        for _ in range(3):
            self.assertEqual(host.ask(REGISTER, lan=None)["code"], registered["code"])
        other = self.client()
        self.assertNotEqual(other.ask(REGISTER, lan=None)["code"], registered["code"])
        # Let go, the code is no one's: a guest is told at once.
        host.tell(RELEASE)
        guest = self.client()
        refusal = guest.ask(JOIN, code=registered["code"], lan=None)
        self.assertEqual((refusal["kind"], refusal["refused"]), (REFUSAL, NO_SUCH_CODE))

    def test_join_tells_host_first_then_guest_each_others_addresses(self):
        host, guest, to_host, to_guest = self.met()
        self.assertEqual(to_host["role"], HOST)
        self.assertEqual(to_host["wait_ms"], 0)
        self.assertEqual(to_host["other_public"], guest.address)
        self.assertEqual(to_host["other_lan"], ("192.168.2.2", 7007))
        self.assertEqual(to_guest["role"], GUEST)
        self.assertEqual(to_guest["wait_ms"], GUEST_WAIT_MS)
        self.assertEqual(to_guest["session"], to_host["session"])
        self.assertEqual(to_guest["other_public"], host.address)
        self.assertEqual(to_guest["other_lan"], ("192.168.1.2", 7007))
        # A second guest while the first is meeting the host takes its place
        # (the first never got through); the host is told of the new one.
        third = self.client()
        code = host.ask(REGISTER, lan=None)["code"]
        third.send_raw(request(JOIN, code=code, lan=None))
        third.next_reply()
        third.tell(JOIN, code=code, lan=None)
        again = host.next_reply()
        self.assertEqual((again["kind"], again["other_public"]), (INTRODUCE, third.address))

    def test_wrong_code_and_other_version_are_told_at_once(self):
        host = self.client()
        code = host.ask(REGISTER, lan=None)["code"]
        wrong = ("3" if code[0] != "3" else "4") + code[1:]
        guest = self.client()
        started = time.monotonic()
        refusal = guest.ask(JOIN, code=wrong, lan=None)
        self.assertEqual((refusal["kind"], refusal["refused"], refusal["about"]),
                         (REFUSAL, NO_SUCH_CODE, JOIN))
        self.assertLess(time.monotonic() - started, 1.0)
        # A host joining its own code.
        refusal = host.ask(JOIN, code=code, lan=None)
        self.assertEqual(refusal["refused"], BUSY)
        # A game of another version is told which the server speaks.
        guest.send_raw(request(JOIN, code=code, lan=None, version=9))
        refusal = guest.next_reply()
        self.assertEqual((refusal["kind"], refusal["refused"], refusal["version"]),
                         (REFUSAL, OTHER_VERSION, VERSION))

    def test_probe_ports_say_what_they_saw(self):
        c = self.client()
        for port in (self.server.port, self.server.port + 1):
            with self.subTest(port=port):
                c.send_raw(request(PROBE, nonce=b"12345678"), port)
                data, source = c.receive()
                self.assertEqual(source, (LOOPBACK, port), "answered from the port asked")
                self.assertEqual(len(data), 20)
                seen = read_reply(data)
                self.assertEqual((seen["kind"], seen["nonce"], seen["seen"]),
                                 (SEEN, b"12345678", c.address))
        # The probe port takes nothing but probes.
        c.send_raw(request(REGISTER, lan=None), self.server.port + 1)
        c.send_raw(request(PROBE, nonce=b"fence..."), self.server.port + 1)
        self.assertEqual(read_reply(c.receive()[0])["kind"], SEEN)

    def test_relay_carries_the_two_members_datagrams_and_no_one_elses(self):
        host, guest, to_host, _ = self.met()
        session = to_host["session"]
        stranger = self.client()
        # Not relaying yet: a datagram goes nowhere; then the guest asks.
        guest.send_raw(ENET_LIKE)
        ready = guest.ask(RELAY, session=session)
        self.assertEqual((ready["kind"], ready["session"]), (RELAY_READY, session))
        told = host.next_reply()
        self.assertEqual((told["kind"], told["session"]), (RELAY_READY, session))
        self.assertNotEqual(host.relay_tag, guest.relay_tag)

        for sender, receiver in ((guest, host), (host, guest)):
            with self.subTest(sender="guest" if sender is guest else "host"):
                payload = ENET_LIKE + bytes([sender is guest])
                # A third party's datagram, one from the probe port, and one
                # without the sender's tag first: what arrives is the member's
                # alone, in the receiver's tag.
                stranger.send_raw(tagged(ENET_LIKE + b"stranger", sender.relay_tag))
                sender.send_raw(tagged(ENET_LIKE + b"probe port", sender.relay_tag),
                                self.server.port + 1)
                sender.send_raw(tagged(payload, receiver.relay_tag))
                sender.send_raw(tagged(payload, sender.relay_tag))
                data, source = receiver.receive()
                self.assertEqual(data, tagged(payload, receiver.relay_tag))
                self.assertEqual(source, (LOOPBACK, self.server.port))
        # The stranger got nothing at all.
        self.assertIsNone(stranger.receive(0.2))
        # A member's meeting message is read, not relayed: what the host gets
        # next is the datagram after it.
        guest.tell(RELAY, session=session)
        self.assertEqual(guest.next_reply()["kind"], RELAY_READY)
        guest.send_raw(tagged(ENET_LIKE + b"after", guest.relay_tag))
        self.assertEqual(host.receive()[0], tagged(ENET_LIKE + b"after", host.relay_tag))

    def test_relay_keeps_to_its_bytes_a_second(self):
        host, guest, to_host, _ = self.met()
        guest.ask(RELAY, session=to_host["session"])
        host.next_reply()
        started = time.monotonic()
        datagram = tagged(ENET_LIKE + bytes(1000), guest.relay_tag)
        for _ in range(200):  # about 200 KB at once
            guest.send_raw(datagram)
        guest.send_raw(bytes(1401))  # longer than ENet sends: never carried
        carried, deadline = 0, time.monotonic() + 1.0
        while time.monotonic() < deadline:
            got = host.receive(max(0.0, deadline - time.monotonic()))
            if got is None:
                break
            if got[0].startswith(MARKER):
                continue  # the host told its tag again, not having sent with it yet
            self.assertEqual(got[0], tagged(datagram, host.relay_tag))
            carried += len(got[0])
        elapsed = time.monotonic() - started
        self.assertGreater(carried, 0)
        # A second's worth at once, and the bound's worth for each second since.
        self.assertLessEqual(carried, RELAY_BYTES_PER_S * (1 + elapsed))

    def test_bounds_given_on_the_command_line_hold(self):
        # 3 codes, 1 an address, 2 a /24 (loopback's 127.9.0.0/24 and 127.9.1.0/24).
        bounded = Server(["--codes", "3", "--codes-per-ip", "1", "--codes-per-net", "2"])
        # All open together: each a port of its own (a port let go may come again).
        clients = []
        try:
            for ip in ("127.9.0.1", "127.9.0.1", "127.9.0.2", "127.9.0.3", "127.9.1.1",
                       "127.9.2.1"):
                clients.append(Client(bounded, ip))
            asked = [c.ask(REGISTER, lan=None)["kind"] for c in clients]
        finally:
            for c in clients:
                c.close()
            bounded.stop()
        self.assertEqual(asked, [REGISTERED, REFUSAL, REGISTERED, REFUSAL, REGISTERED, REFUSAL])
        self.assertIn("bounds: 3 codes (1 an address, 2 a /24)", bounded.first_line)

    def test_command_line(self):
        cases = [(["--version"], 0, "bolvex-meet "), (["--help"], 0, "usage: bolvex-meet"),
                 (["--port", "0"], 2, "usage"), (["--port", "65535"], 2, "usage"),
                 (["--address", "localhost"], 2, "usage"), (["--frobnicate"], 2, "usage"),
                 (["--codes", "0"], 2, "--codes takes a number"),
                 (["--relays", "many"], 2, "--relays takes a number"),
                 (["--counted-addresses", "10000001"], 2, "takes a number from 1 to"),
                 (["--sessions"], 2, "--sessions takes a number")]
        for args, code, says in cases:
            with self.subTest(args=args):
                done = subprocess.run([self.server.binary] + args, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, universal_newlines=True,
                                      timeout=10)
                self.assertEqual(done.returncode, code, done.stdout)
                self.assertIn(says, done.stdout)
        # Its ports taken: it says so and ends.
        taken = subprocess.run([self.server.binary, "--address", LOOPBACK, "--port",
                                str(self.server.port)], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, universal_newlines=True, timeout=10)
        self.assertEqual(taken.returncode, 1)
        self.assertIn("cannot take UDP port %d" % self.server.port, taken.stdout)


if __name__ == "__main__":
    unittest.main()
