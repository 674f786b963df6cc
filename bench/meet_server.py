"""bolvex-meet's speed, on loopback: how soon it answers a host, how many
requests a second it answers, and what a relayed session costs it.

  /usr/bin/python3 bench/meet_server.py [BUILD_DIR]

Figures only (docs/benchmark.md); no test times it. The client is the tests'
(tests/meet/meet_wire.py).
"""

import os
import socket
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "meet"))
import meet_wire  # noqa: E402
from meet_wire import REGISTER, RELAY, Client, Server, meet, request, tagged  # noqa: E402


def micros(values):
    values = sorted(values)
    return "median %.1f us, p99 %.1f us" % (statistics.median(values) * 1e6,
                                            values[int(len(values) * 0.99)] * 1e6)


def round_trips(server, count=5000):
    host = Client(server)
    host.ask(REGISTER, lan=None)
    data = request(REGISTER, token=host.token, lan=None)
    times = []
    for _ in range(count):
        started = time.perf_counter()
        host.sock.sendto(data, (meet_wire.LOOPBACK, server.port))
        host.sock.recv(64)
        times.append(time.perf_counter() - started)
    host.close()
    return times


def loopback_reference(count=5000):
    """The same client's send and receive with no server: a socket to itself."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((meet_wire.LOOPBACK, 0))
    data = bytes(20)
    times = []
    for _ in range(count):
        started = time.perf_counter()
        s.sendto(data, s.getsockname())
        s.recv(64)
        times.append(time.perf_counter() - started)
    s.close()
    return times


def throughput(server, clients=50, each=400, burst=4):
    """Hosts each sending a few registrations at once, round after round; a
    reply lost to a full socket buffer is not counted."""
    hosts = [Client(server, "127.5.%d.%d" % (i // 200, i % 200 + 1)) for i in range(clients)]
    for h in hosts:
        h.ask(REGISTER, lan=None)
        h.sock.settimeout(0.5)
    cpu, started = server.cpu_seconds(), time.perf_counter()
    answered = 0
    for _ in range(each // burst):
        for h in hosts:
            data = request(REGISTER, token=h.token, lan=None)
            for _ in range(burst):
                h.sock.sendto(data, (meet_wire.LOOPBACK, server.port))
        for h in hosts:
            for _ in range(burst):
                try:
                    h.sock.recv(64)
                    answered += 1
                except socket.timeout:
                    break
    elapsed = time.perf_counter() - started
    cpu = server.cpu_seconds() - cpu
    for h in hosts:
        h.close()
    return answered / elapsed, cpu / answered, answered, clients * each


def relay_cost(server, sessions=50, seconds=5.0, rate=64, size=60):
    """Sessions carrying a match's traffic: rate datagrams a second each way."""
    pairs = []
    for i in range(sessions):
        host, guest, to_host, _ = meet(server, guest_ip="127.6.%d.%d" % (i // 200, i % 200 + 1),
                                  host_ip="127.7.%d.%d" % (i // 200, i % 200 + 1))
        guest.ask(RELAY, session=to_host["session"])
        host.next_reply()
        pairs.append((host, guest))
    datagram = b"\x80\x00" + bytes(size - 2)
    datagrams = [(tagged(datagram, host.relay_tag), tagged(datagram, guest.relay_tag))
                 for host, guest in pairs]
    cpu, started = server.cpu_seconds(), time.perf_counter()
    sent = 0
    tick = 1.0 / rate
    next_send = started
    while time.perf_counter() - started < seconds:
        for (host, guest), (from_host, from_guest) in zip(pairs, datagrams):
            host.sock.sendto(from_host, (meet_wire.LOOPBACK, server.port))
            guest.sock.sendto(from_guest, (meet_wire.LOOPBACK, server.port))
            sent += 2
        for host, guest in pairs:
            host.drain()
            guest.drain()
            host.got.clear()
            guest.got.clear()
        next_send += tick
        time.sleep(max(0.0, next_send - time.perf_counter()))
    elapsed = time.perf_counter() - started
    cpu = server.cpu_seconds() - cpu
    for host, guest in pairs:
        host.close()
        guest.close()
    return cpu / elapsed / sessions, sent * size / elapsed / sessions


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")
    os.environ.setdefault("BOLVEX_MEET", os.path.join(build, "meet", "bolvex-meet"))
    server = Server()
    try:
        print("meeting server, a host's registration answered: %s" % micros(round_trips(server)))
        print("  reference, the client's own loopback send and receive: %s"
              % micros(loopback_reference()))
        rate, cpu, answered, asked = throughput(server)
        print("meeting server, registrations answered from 50 hosts at once: %.0f a second"
              " (%d of %d), %.1f us of its CPU each" % (rate, answered, asked, cpu * 1e6))
        per_session, bytes_per_s = relay_cost(server)
        print("relay, 50 sessions of 64 datagrams a second each way (60 bytes): %.5f CPU s/s a"
              " session, %.0f bytes a second a session" % (per_session, bytes_per_s))
        print("server's peak resident memory: %.1f MiB" % (server.memory_kib() / 1024))
    finally:
        server.stop()


if __name__ == "__main__":
    main()
