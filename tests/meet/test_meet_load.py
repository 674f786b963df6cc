"""bolvex-meet under load, on loopback only, bounded in count and time: 1,000
hosts registering from 1,000 addresses, a flood of junk and oversized
datagrams at both ports, a relay session pushed past its bound. It stays
within its memory bound, still answers the next host, and sends no address
that never sent a token back more bytes than it sent."""

import random
import time
import unittest

from meet_wire import (CHALLENGE, JOIN, MARKER, PROBE, REGISTER, REGISTERED, RELAY, Client,
                       Server, meet, read_reply, request, tagged)

HOSTS = 1000
# The server's peak resident memory, whatever comes: its tables are bounded
# (4,096 codes, 1,024 sessions, 8,192 addresses counted by default) and made
# up front; the unit's MemoryMax (64 MiB) goes with the same bounds.
MEMORY_BOUND_KIB = 16 * 1024
RELAY_BYTES_PER_S = 16384


def junk(rng, n):
    """Datagrams no game sends: noise, the marker with noise, cut and
    damaged requests, requests with tokens never given, and oversized ones."""
    kinds = [
        lambda: bytes(rng.getrandbits(8) for _ in range(rng.randrange(0, 64))),
        lambda: MARKER + bytes(rng.getrandbits(8) for _ in range(rng.randrange(0, 40))),
        lambda: request(REGISTER, lan=None)[:rng.randrange(0, 20)],
        lambda: request(JOIN, token=bytes(rng.getrandbits(8) for _ in range(8)),
                        code="ABCDEF", lan=None),
        lambda: request(REGISTER, token=b"\x01" * 8, lan=None, version=rng.randrange(2, 256)),
        lambda: request(PROBE, nonce=b"n" * 8)[:-1],
        lambda: bytes(rng.choice([1401, 2048, 9000, 65000])),
    ]
    return [rng.choice(kinds)() for _ in range(n)]


class MeetLoad(unittest.TestCase):

    def setUp(self):
        self.server = Server()
        self.clients = []
        self.addCleanup(self.stop)

    def stop(self):
        for client in self.clients:
            client.close()
        self.said = self.server.stop()

    def client(self, ip="127.0.0.1"):
        c = Client(self.server, ip)
        self.clients.append(c)
        return c

    def fence(self):
        """Returns once the server has read everything sent to both ports before.
        The probe is sent again each second: a flood may have filled the
        socket's buffer as it came, and the kernel drops what does not fit."""
        c = self.client()
        for port in (self.server.port, self.server.port + 1):
            got = None
            for _ in range(10):
                c.send_raw(request(PROBE, nonce=b"fence..."), port)
                got = c.receive(1)
                if got is not None:
                    break
            self.assertIsNotNone(got, "the server stopped answering")

    def test_thousand_hosts_a_flood_and_a_relay_past_its_bound(self):
        started = time.monotonic()
        # 1,000 hosts, each its own loopback address (127.1.x.y), as from
        # 1,000 homes; each gets a code of its own.
        codes = set()
        for i in range(HOSTS):
            host = Client(self.server, "127.1.%d.%d" % (i // 250, i % 250 + 1))
            registered = host.ask(REGISTER, lan=("192.168.1.2", 7007))
            self.assertEqual(registered and registered["kind"], REGISTERED, i)
            codes.add(registered["code"])
            host.close()
        self.assertEqual(len(codes), HOSTS)

        # A session relaying, then pushed far past its bytes a second while
        # the flood comes.
        host, guest, to_host, _ = meet(self.server, guest_ip="127.2.0.1")
        self.clients += [host, guest]
        guest.ask(RELAY, session=to_host["session"])
        host.next_reply()

        rng = random.Random(35)
        sources = [self.client("127.3.%d.%d" % (i // 100, i % 100 + 1)) for i in range(200)]
        flood_started = time.monotonic()
        for round_ in range(10):
            for source in sources:
                for data in junk(rng, 10):
                    source.send_raw(data, self.server.port + rng.randrange(2))
                source.drain()
            for _ in range(100):
                guest.send_raw(tagged(b"\x80\x00" + bytes(1000), guest.relay_tag))
            host.drain()
        self.fence()
        flood_time = time.monotonic() - flood_started
        for source in sources + [host]:
            source.drain()

        # No amplification: no stranger got more bytes than it sent, and none
        # was told anything but a challenge, a refusal or a probe's answer.
        for source in sources:
            with self.subTest(source=source.address):
                self.assertLessEqual(source.got_bytes, source.sent_bytes)
                kinds = {read_reply(d)["kind"] for d, _ in source.got}
                self.assertLessEqual(kinds, {CHALLENGE, 0x85, 0x86})
        # The relay carried no more than its bound allows over the flood.
        carried = sum(len(d) for d, _ in host.got)
        self.assertGreater(carried, 0)
        self.assertLessEqual(carried, RELAY_BYTES_PER_S * (1 + flood_time + 0.5))

        # Within its memory, and the next host still gets a code.
        self.assertLessEqual(self.server.memory_kib(), MEMORY_BOUND_KIB)
        late = self.client("127.4.0.1")
        registered = late.ask(REGISTER, lan=None)
        self.assertEqual(registered and registered["kind"], REGISTERED)
        self.assertNotIn(registered["code"], codes)
        # Bounded in time too (the run takes a few seconds at most).
        self.assertLess(time.monotonic() - started, 120)


    def test_bounds_raised_twenty_five_times_stay_within_the_memory_bound(self):
        # The tables are made at the start: 100,000 codes and counted addresses,
        # 2,000 relays, then 10,000 hosts holding codes, 10 from each address.
        self.server.stop()
        self.server = Server(["--codes", "100000", "--codes-per-ip", "100000",
                              "--codes-per-net", "100000", "--sessions", "4000",
                              "--relays", "2000", "--counted-addresses", "100000"])
        self.assertIn("bounds: 100000 codes", self.server.first_line)
        codes = set()
        for i in range(1000):
            ip = "127.5.%d.%d" % (i // 250, i % 250 + 1)
            # Open together: ten ports of their own (a port let go may come again).
            hosts = [Client(self.server, ip) for _ in range(10)]
            for host in hosts:
                registered = host.ask(REGISTER, lan=None)
                self.assertEqual(registered and registered["kind"], REGISTERED, ip)
                codes.add(registered["code"])
            for host in hosts:
                host.close()
        self.assertEqual(len(codes), 10000)
        self.assertLessEqual(self.server.memory_kib(), MEMORY_BOUND_KIB)


if __name__ == "__main__":
    unittest.main()
