"""What one bolvex-meet holds on one core: 100,000 hosts waiting with their
codes (registering again every 10 s, as the game does) while 2,000 relayed
sessions carry a match's traffic (64 datagrams of 60 bytes a second each
way, tagged as the game's ENet tags them), on loopback; the server's bounds
raised to fit (docs/benchmark.md). Prints the server's memory, its CPU, and
what the relay carried.

    bench/meet_scale.py [BUILD] [HOSTS] [RELAYS] [SECONDS]

Needs the loopback range 127.0.0.0/8 (every address in it is this machine's):
the hosts and the members each send from an address of their own.
"""

import multiprocessing
import os
import re
import select
import socket
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "meet"))

from meet_wire import (CHALLENGE, INTRODUCE, JOIN, LOOPBACK, NO_TOKEN, READY,  # noqa: E402
                       REGISTER, REGISTERED, RELAY, RELAY_READY, Server, read_reply, request,
                       tagged)

IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)
WORKERS = 4         # processes driving the relays
RATE = 64           # datagrams a second each way, as a match sends
SIZE = 60           # bytes of a match's datagram
REFRESH_EVERY = 10  # seconds: a third of a code's lifetime


def ip(first, n):
    """127.FIRST.x.y, the n-th of that range."""
    return "127.%d.%d.%d" % (first + n // 62500, (n % 62500) // 250, n % 250 + 1)


class Socket:
    """One UDP port, sending from any loopback address and telling which one
    each datagram it gets was sent to."""

    def __init__(self, server_port):
        self.to = (LOOPBACK, server_port)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16 << 20)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 16 << 20)
        self.sock.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
        self.sock.bind(("0.0.0.0", 0))
        self.sock.setblocking(False)
        self.infos = {}

    def send(self, source, data):
        info = self.infos.get(source)
        if info is None:
            info = self.infos[source] = [(socket.IPPROTO_IP, IP_PKTINFO, struct.pack(
                "=I4s4s", 0, socket.inet_aton(source), bytes(4)))]
        for _ in range(100):
            try:
                self.sock.sendmsg([data], info, 0, self.to)
                return True
            except BlockingIOError:
                select.select([], [self.sock], [], 0.001)
        return False

    def received(self, replies=True):
        """[(address it came to, reply or bytes)] waiting now."""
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
            got.append((to, read_reply(data) if replies else data))


def asked(sock, sends, tokens, settle=0.3):
    """[(address, kind, fields)] sent with their tokens, the challenged ones
    again: {address: [replies]}."""
    got = {}
    for _ in range(3):
        for source, kind, fields in sends:
            sock.send(source, request(kind, token=tokens.get(source, NO_TOKEN), **fields))
        time.sleep(settle)
        for to, reply in sock.received():
            if reply is None:
                continue
            if "token" in reply:
                tokens[to] = reply["token"]
            got.setdefault(to, []).append(reply)
        sends = [s for s in sends if any(r["kind"] == CHALLENGE for r in got.get(s[0], []))]
        for s in sends:
            got[s[0]] = []
        if not sends:
            break
    return got


def last(got, address, kind):
    found = [r for r in got.get(address, []) if r["kind"] == kind]
    return found[-1] if found else None


def hosts_waiting(port, first, count, ready, stop, out):
    """count hosts registering from addresses of their own, again and again."""
    sock = Socket(port)
    tokens = {}
    addresses = [ip(first, n) for n in range(count)]
    held = set()
    for _ in range(5):  # again for those whose datagrams were lost
        left = [a for a in addresses if a not in held]
        for at in range(0, len(left), 2000):
            got = asked(sock, [(a, REGISTER, dict(lan=None)) for a in left[at:at + 2000]],
                        tokens, 0.05)
            held.update(a for a in left[at:at + 2000] if last(got, a, REGISTERED))
    out.put(("hosts", len(held)))
    ready.set()
    # Each host every REFRESH_EVERY seconds, spread evenly over them, as hosts
    # that started at different times refresh.
    refreshed, began, step = 0, time.monotonic(), 0.02
    while not stop.is_set():
        due = int((time.monotonic() - began) / REFRESH_EVERY * count)
        while refreshed < due:
            a = addresses[refreshed % count]
            sock.send(a, request(REGISTER, token=tokens.get(a, NO_TOKEN), lan=None))
            refreshed += 1
        for to, reply in sock.received():
            if reply and "token" in reply:
                tokens[to] = reply["token"]
        time.sleep(step)
    out.put(("refreshed", refreshed))


def relays_made(hosts, guests, pairs, tokens, datagram):
    """Each (host, guest) pair registered, joined, ready and relayed: the
    members that now send, with their tagged datagram."""
    got = asked(hosts, [(h, REGISTER, dict(lan=None)) for h, _ in pairs], tokens)
    codes = {h: last(got, h, REGISTERED) for h, _ in pairs}
    asked(guests, [(g, JOIN, dict(code=codes[h]["code"], lan=None))
                   for h, g in pairs if codes[h]], tokens)
    time.sleep(0.3)
    got = {}
    for to, reply in hosts.received():
        if reply:
            got.setdefault(to, []).append(reply)
    sessions = {h: last(got, h, INTRODUCE) for h, _ in pairs}
    for h, _ in pairs:
        if sessions[h]:
            tokens[h] = sessions[h]["token"]
    asked(hosts, [(h, READY, dict(session=sessions[h]["session"])) for h, _ in pairs
                  if sessions[h]], tokens)
    got = asked(guests, [(g, RELAY, dict(session=sessions[h]["session"]))
                         for h, g in pairs if sessions[h]], tokens)
    time.sleep(0.3)
    host_got = {}
    for to, reply in hosts.received():
        if reply:
            host_got.setdefault(to, []).append(reply)
    members = []
    for h, g in pairs:
        guest_ready, host_ready = last(got, g, RELAY_READY), last(host_got, h, RELAY_READY)
        if guest_ready and host_ready:
            members.append((hosts, h, tagged(datagram, host_ready["tag"])))
            members.append((guests, g, tagged(datagram, guest_ready["tag"])))
    return members


def relays_carrying(port, first, count, ready, go, stop, out):
    """count relayed sessions, each member sending a match's datagrams."""
    hosts, guests = Socket(port), Socket(port)
    tokens = {}
    pairs = [(ip(first, n), ip(first + 1, n)) for n in range(count)]
    datagram = b"\x80\x00" + bytes(SIZE - 2)
    members = []
    for _ in range(5):  # again for the pairs whose datagrams were lost
        done = {h for _, h, _ in members}
        left = [(h, g) for h, g in pairs if h not in done]
        if not left:
            break
        members += relays_made(hosts, guests, left, tokens, datagram)
    out.put(("relays", len(members) // 2))
    ready.set()
    # Sending at once (a relay that carries nothing ends), counted from go.
    sent = carried = 0
    started = time.monotonic()
    counting = False
    # Each member once a tick, the tick's sends spread over it in slices, as
    # matches that started at different times send.
    slices = 8
    tick = 1.0 / RATE / slices
    next_tick = started
    turn = 0
    while not stop.is_set():
        if not counting and go.is_set():
            counting = True
            sent = carried = 0
            started = time.monotonic()
        for sock, source, data in members[turn % slices::slices]:
            sent += sock.send(source, data)
        turn += 1
        for sock in (hosts, guests):
            carried += sum(1 for to, data in sock.received(False) if not data.startswith(b"MBVX"))
        next_tick += tick
        time.sleep(max(0.0, next_tick - time.monotonic()))
    for sock in (hosts, guests):
        carried += len(sock.received(False))
    out.put(("sent", sent, carried, time.monotonic() - started))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")
    hosts = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    relays = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 20.0
    os.environ.setdefault("BOLVEX_MEET", os.path.join(build, "meet", "bolvex-meet"))
    big = str(hosts + relays + 1000)  # the relays' hosts hold codes too
    server = Server(["--codes", big, "--codes-per-ip", big, "--codes-per-net", big,
                     "--sessions", str(relays + 1000), "--relays", str(relays),
                     "--relays-per-ip", str(relays), "--relays-per-net", str(relays),
                     "--counted-addresses", big])
    ctx = multiprocessing.get_context("fork")
    out, stop, go = ctx.Queue(), ctx.Event(), ctx.Event()
    try:
        print("bounds raised: %s" % server.first_line.split("bounds: ")[1].strip())
        print("resident at the start (tables made): %.1f MiB"
              % (server.memory_kib("VmRSS") / 1024))
        ready = ctx.Event()
        cpu, began = server.cpu_seconds(), time.monotonic()
        waiting = ctx.Process(target=hosts_waiting, args=(server.port, 20, hosts, ready, stop,
                                                         out))
        waiting.start()
        ready.wait(600)
        took = time.monotonic() - began
        print("%d hosts registered (%s held) in %.1f s, %.1f us of the server's CPU each"
              % (hosts, out.get()[1], took, (server.cpu_seconds() - cpu) / hosts * 1e6))
        print("resident with them: %.1f MiB" % (server.memory_kib("VmRSS") / 1024))
        workers, readies = [], []
        each = relays // WORKERS
        for w in range(WORKERS):
            r = ctx.Event()
            p = ctx.Process(target=relays_carrying,
                            args=(server.port, 40 + 2 * w, each, r, go, stop, out))
            p.start()
            workers.append(p)
            readies.append(r)
        for r in readies:
            r.wait(600)
        made = sum(out.get()[1] for _ in workers)
        print("relays made: %d" % made)
        time.sleep(1)
        cpu, began = server.cpu_seconds(), time.monotonic()
        go.set()
        time.sleep(seconds)
        busy = (server.cpu_seconds() - cpu) / (time.monotonic() - began)
        memory = server.memory_kib("VmHWM")
        stop.set()
        results = [out.get(timeout=60) for _ in range(WORKERS + 1)]
        for p in workers + [waiting]:
            p.join(30)
        sent = sum(r[1] for r in results if r[0] == "sent")
        carried = sum(r[2] for r in results if r[0] == "sent")
        wall = max(r[3] for r in results if r[0] == "sent")
        refreshed = [r[1] for r in results if r[0] == "refreshed"][0]
        print("over %.1f s: members sent %.0f datagrams a second (%.0f a relay each way), "
              "the relay delivered %.1f %% of them; %.0f refreshes a second beside"
              % (wall, sent / wall, sent / wall / max(1, made) / 2,
                 100.0 * carried / max(1, sent), refreshed / wall))
        print("the server's CPU meanwhile: %.2f CPU s/s (one core is 1.00)" % busy)
        print("peak resident: %.1f MiB" % (memory / 1024))
    finally:
        stop.set()
        said = server.stop()
        for line in said.splitlines():
            if re.search(r"codes, .* sessions", line):
                print("server: " + line.split("bolvex-meet: ", 1)[1])
                break


if __name__ == "__main__":
    main()
