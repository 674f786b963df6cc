"""A third party on the public side of the simulated internet, against
bolvex-meet: run in the public side's namespace (harness/internet.py), where
the addresses of ATTACKERS (a range the test routes to that namespace's
loopback) are its own, and where it sees every datagram sent to the server.

    meet_attacker.py joins ADDRESSES   wrong codes, 6 (then one more) from each
                                       address in turn, round and round
    meet_attacker.py codes NETS IPS PORTS   codes held from IPS addresses in
                                       each of NETS /24s, PORTS ports each,
                                       registered again every 10 s; SIGUSR1
                                       lets them all go and stops
    meet_attacker.py relays HOSTS GUESTS   relayed sessions made again and again
                                       from HOSTS host and GUESTS guest
                                       addresses, each kept with a small
                                       datagram every 5 s
    meet_attacker.py forge RATE        datagrams forged from the address of every
                                       member of a relay it sees, RATE a second
                                       each, 16 bytes of noise

It prints a line for what it has done (to stdout, flushed) and runs until it
is stopped. Every datagram goes to the server's address only.
"""

import os
import random
import select
import signal
import socket
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "meet"))

import meet_wire  # noqa: E402
from meet_wire import (CHALLENGE, INTRODUCE, JOIN, MARKER, NO_TOKEN, READY,  # noqa: E402
                       REGISTER, REGISTERED, RELAY, RELAY_READY, RELEASE, read_reply, tagged)

# The protocol's version to speak: BOLVEX_MEET_VERSION=1 against a server of
# before the relay's tags (its RelayReady has none; a relay kept by any byte).
VERSION = int(os.environ.get("BOLVEX_MEET_VERSION", meet_wire.VERSION))
if VERSION == 1:
    meet_wire.SIZES[RELAY_READY] = 18


def request(*args, **fields):
    return meet_wire.request(*args, version=VERSION, **fields)

SERVER = ("203.0.113.1", 6262)
IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)  # Linux's, which Python may not name
# Routed to the public side's loopback by the test (ip route add local).
ATTACKERS = "100.64.0.0/10"


def attacker_ip(net, host):
    """An address of ours: 100.64.NET.HOST (NET up to 16,383 across the range)."""
    return socket.inet_ntoa(struct.pack("!I", (100 << 24) | (64 << 16) | (net << 8) | host))


def say(text):
    print(text, flush=True)


class Sender:
    """One UDP socket on a port of ours, sending from any of our addresses and
    telling, for each datagram it gets, which of them it was sent to."""

    def __init__(self, port=0):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 8 << 20)
        self.sock.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
        self.sock.bind(("0.0.0.0", port))
        self.sock.setblocking(False)
        self.port = self.sock.getsockname()[1]

    def send(self, source_ip, data):
        info = struct.pack("=I4s4s", 0, socket.inet_aton(source_ip), bytes(4))
        while True:
            try:
                self.sock.sendmsg([data], [(socket.IPPROTO_IP, IP_PKTINFO, info)], 0,
                                  SERVER)
                return
            except BlockingIOError:
                select.select([], [self.sock], [], 0.05)

    def received(self):
        """[(our address it came to, reply)] of everything waiting."""
        got = []
        while True:
            try:
                data, ancillary, _, _ = self.sock.recvmsg(2048, socket.CMSG_SPACE(12))
            except BlockingIOError:
                return got
            to = None
            for level, kind, value in ancillary:
                if level == socket.IPPROTO_IP and kind == IP_PKTINFO:
                    to = socket.inet_ntoa(value[8:12])
            reply = read_reply(data)
            if to and reply:
                got.append((to, reply))


def wait_replies(senders, timeout):
    ready, _, _ = select.select([s.sock for s in senders], [], [], timeout)
    return ready


def joins(count):
    """Wrong codes from count addresses, each sent its challenge's token."""
    s = Sender()
    addresses = [attacker_ip(i // 250, i % 250 + 1) for i in range(count)]
    tokens = {}
    sent, started, told = 0, time.monotonic(), time.monotonic()
    while True:
        for ip in addresses:
            token = tokens.get(ip, NO_TOKEN)
            for _ in range(7 if token != NO_TOKEN else 1):
                s.send(ip, request(JOIN, token=token, code="ZZZZZZ", lan=None))
                sent += 1
            if sent % 512 < 8:
                for to, reply in s.received():
                    if reply["kind"] == CHALLENGE:
                        tokens[to] = reply["token"]
        for to, reply in s.received():
            if reply["kind"] == CHALLENGE:
                tokens[to] = reply["token"]
        if time.monotonic() - told > 1:
            told = time.monotonic()
            say("joins sent %d (%.0f a second), addresses with a token %d"
                % (sent, sent / (told - started), len(tokens)))


def codes(nets, ips, ports):
    """Codes from ips addresses in each of nets /24s, ports ports each."""
    senders = [Sender() for _ in range(ports)]
    addresses = [attacker_ip(256 + n, i + 1) for n in range(nets) for i in range(ips)]
    tokens = {}   # (ip, port) -> token
    held = set()  # (ip, port)
    stop = []
    signal.signal(signal.SIGUSR1, lambda *_: stop.append(True))

    def take():
        for s in senders:
            for to, reply in s.received():
                if "token" in reply:
                    tokens[(to, s.port)] = reply["token"]
                if reply["kind"] == REGISTERED:
                    held.add((to, s.port))

    while not stop:
        began = time.monotonic()
        for round_ in range(3):  # the challenge, the registration, and once more
            for ip in addresses:
                for s in senders:
                    s.send(ip, request(REGISTER, token=tokens.get((ip, s.port), NO_TOKEN),
                                       lan=None))
            time.sleep(0.2)
            take()
        say("codes held %d" % len(held))
        while not stop and time.monotonic() - began < 10:
            time.sleep(0.1)
    take()
    for ip, port in list(held):
        for s in senders:
            if s.port == port:
                s.send(ip, request(RELEASE, token=tokens[(ip, port)]))
    say("codes let go %d" % len(held))
    while True:
        time.sleep(1)


def relays(hosts, guests):
    """Relayed sessions made from few addresses, kept with little traffic: each
    step for all of them at once, then the replies."""
    senders = [Sender() for _ in range(32)]  # each address's ports
    # Each address's ports in turn: an address's joins are counted together.
    ends = lambda ips: [(ip, s) for s in senders for ip in ips]  # noqa: E731
    host_ends = ends([attacker_ip(512, i + 1) for i in range(hosts)])[:256]
    guest_ends = ends([attacker_ip(513, i + 1) for i in range(guests)])[:len(host_ends)]
    tokens = {}  # (ip, port) -> token
    started, last_keep = time.monotonic(), 0.0
    tags = {}    # guest end -> its relay tag

    def step(sends):
        """[(end, kind, fields)] sent, challenged ones again: {(ip, port): [replies]}."""
        got = {}
        for round_ in range(2):
            for (ip, s), kind, fields in sends:
                s.send(ip, request(kind, token=tokens.get((ip, s.port), NO_TOKEN), **fields))
            time.sleep(0.3)
            again = []
            for s in senders:
                for to, reply in s.received():
                    if "token" in reply:
                        tokens[(to, s.port)] = reply["token"]
                    got.setdefault((to, s.port), []).append(reply)
            for (ip, s), kind, fields in sends:
                if any(r["kind"] == CHALLENGE for r in got.get((ip, s.port), [])):
                    got[(ip, s.port)] = []
                    again.append(((ip, s), kind, fields))
            sends = again
            if not sends:
                break
        return got

    def last(got, end, kind):
        found = [r for r in got.get((end[0], end[1].port), []) if r["kind"] == kind]
        return found[-1] if found else None

    while True:
        got = step([(h, REGISTER, dict(lan=None)) for h in host_ends])
        codes = [last(got, h, REGISTERED) for h in host_ends]
        got = step([(g, JOIN, dict(code=c["code"], lan=None))
                    for g, c in zip(guest_ends, codes) if c])
        # The joins' introductions reached the hosts, read with the joins' replies.
        sessions = [last(got, h, INTRODUCE) for h in host_ends]
        step([(h, READY, dict(session=i["session"])) for h, i in zip(host_ends, sessions) if i])
        got = step([(g, RELAY, dict(session=i["session"]))
                    for g, i in zip(guest_ends, sessions) if i])
        for g in guest_ends:
            ready = last(got, g, RELAY_READY)
            if ready:
                tags[g] = ready.get("tag")
        if time.monotonic() - last_keep > 5:
            last_keep = time.monotonic()
            for (ip, s), tag in tags.items():
                s.send(ip, tagged(b"\x80\x00\x00\x00" + bytes(4), tag) if tag else b"\x00")
        say("relays asked %d, ready %d, held %d, at %.0f s" % (
            sum(1 for i in sessions if i), sum(1 for g in guest_ends if last(got, g, RELAY_READY)),
            len(tags), time.monotonic() - started))


def forge(rate):
    """Datagrams forged from each member of a relay seen, rate a second each,
    a few every millisecond (bursts further apart would leave the relay's
    allowance gaps that the member's own datagrams get through)."""
    sniff = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_UDP)
    sniff.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    raw.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 8 << 20)
    server_ip = socket.inet_aton(SERVER[0])
    members = {}  # (ip bytes, port) -> (when first seen, datagrams to send)
    burst = max(1, rate // 1000)
    sent, since, told = 0, None, time.monotonic()
    next_burst = time.monotonic()
    say("looking for relayed members")
    while True:
        ready, _, _ = select.select([sniff], [], [], max(0.0, next_burst - time.monotonic()))
        if ready:
            packet = sniff.recv(65536)
            header = (packet[0] & 0x0f) * 4
            source, destination = packet[12:16], packet[16:20]
            sport, dport = struct.unpack("!HH", packet[header:header + 4])
            payload = packet[header + 8:]
            # A game's datagram to the server that is no meeting message: a
            # relayed one, from a member of a relay.
            if (destination == server_ip and dport == SERVER[1] and
                    not payload.startswith(MARKER) and not source.startswith(b"\x64")
                    and (source, sport) not in members):
                forged = []
                for _ in range(64):
                    body = os.urandom(16)
                    udp = struct.pack("!HHHH", sport, SERVER[1], 8 + len(body), 0) + body
                    forged.append(struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64,
                                              socket.IPPROTO_UDP, 0, source, server_ip) + udp)
                members[(source, sport)] = forged
                since = since or time.monotonic()
                say("forging from %s:%d" % (socket.inet_ntoa(source), sport))
            continue
        next_burst += 0.001
        for forged in members.values():
            for i in range(burst):
                raw.sendto(forged[(sent + i) % len(forged)], (SERVER[0], 0))
            sent += burst
        if time.monotonic() - told > 1 and since:
            told = time.monotonic()
            say("forged %d from %d members, %d a second each"
                % (sent, len(members), sent / len(members) / (told - since)))


def main():
    mode, args = sys.argv[1], [int(a) for a in sys.argv[2:]]
    {"joins": joins, "codes": codes, "relays": relays, "forge": forge}[mode](*args)


if __name__ == "__main__":
    main()
