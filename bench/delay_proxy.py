"""A UDP proxy that puts a meeting server far away: it listens where the games
send (LISTEN, on the port and the one after it, as bolvex-meet does), passes
each datagram on to the real server (SERVER, the same two ports) after DELAY
seconds, and the server's answers back after DELAY again. Each game's address
gets a socket of its own (on SOURCE), so that the server tells the games apart
and sees a port for each of their router's mappings, as it would.
Datagrams to those sockets from anyone but the server are dropped.

  python3 delay_proxy.py LISTEN SERVER SOURCE PORT DELAY COUNTS_FILE

Every half second it writes to COUNTS_FILE what the server sent back that was
not a meeting message (the relay's datagrams): "datagrams bytes".
"""

import heapq
import itertools
import os
import select
import socket
import sys
import time

MARKER = b"MBVX"
MOST_CLIENTS = 64


def main():
    listen, server, source, port, delay, counts_file = sys.argv[1:7]
    port, delay = int(port), float(delay)
    fronts = {}
    for p in (port, port + 1):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind((listen, p))
        fronts[s] = p
    backs = {}    # (client address) -> socket towards the server
    clients = {}  # socket towards the server -> client address
    queue = []
    order = itertools.count()
    relayed = [0, 0]
    written = time.monotonic()
    while True:
        now = time.monotonic()
        while queue and queue[0][0] <= now:
            _, _, sock, data, where = heapq.heappop(queue)
            try:
                sock.sendto(data, where)
            except OSError:
                pass
        if now - written > 0.5:
            written = now
            with open(counts_file + ".new", "w") as f:
                f.write("%d %d\n" % tuple(relayed))
            os.replace(counts_file + ".new", counts_file)
        wait = min(0.002, max(0.0, queue[0][0] - now)) if queue else 0.01
        ready, _, _ = select.select(list(fronts) + list(clients), [], [], wait)
        for sock in ready:
            try:
                data, sender = sock.recvfrom(65536)
            except OSError:
                continue
            if sock in fronts:
                back = backs.get(sender)
                if back is None:
                    if len(backs) >= MOST_CLIENTS:
                        continue
                    back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                    back.bind((source, 0))
                    backs[sender] = back
                    clients[back] = sender
                heapq.heappush(queue, (time.monotonic() + delay, next(order), back, data,
                                       (server, fronts[sock])))
            else:
                if sender[0] != server or sender[1] not in (port, port + 1):
                    continue
                if sender[1] == port and not data.startswith(MARKER):
                    relayed[0] += 1
                    relayed[1] += len(data)
                front = next(s for s, p in fronts.items() if p == sender[1])
                heapq.heappush(queue, (time.monotonic() + delay, next(order), front, data,
                                       clients[sock]))


if __name__ == "__main__":
    main()
