"""A UDP relay between a network game's guest and its host, in user space,
that makes the link as bad as asked: a delay each way, jitter (which also
reorders), loss and repeated datagrams, and on request the loss of every
word of the guest's once the host has said goodbye. The guest joins the
relay's port; the relay passes the guest's datagrams to the host and the
host's back."""

import heapq
import random
import select
import socket
import struct
import threading
import time

# ENet's command sizes by command number.
ENET_COMMAND_SIZES = (0, 8, 48, 44, 8, 4, 6, 8, 24, 8, 12, 16, 24)
# Where a send command holds the length of its data (reliable, unreliable,
# fragment, unsequenced, unreliable fragment).
ENET_DATA_LENGTH_AT = {6: 4, 7: 6, 8: 6, 9: 6, 12: 6}


def enet_commands(data):
    """The commands of an ENet datagram, as far as it walks: each one's number
    and, for the send commands, the message it carries (b"" for the others)."""
    if len(data) < 2:
        return []
    at = 4 if data[0] & 0x80 else 2
    found = []
    while at < len(data):
        number = data[at] & 0x0F
        if number >= len(ENET_COMMAND_SIZES) or ENET_COMMAND_SIZES[number] == 0:
            break
        size = ENET_COMMAND_SIZES[number]
        carried = b""
        if number in ENET_DATA_LENGTH_AT and at + size <= len(data):
            length = struct.unpack_from(">H", data, at + ENET_DATA_LENGTH_AT[number])[0]
            carried = data[at + size:at + size + length]
            size += length
        found.append((number, carried))
        at += size
    return found


ENET_COMMAND_NAMES = ("none", "ack", "connect", "verify", "disconnect", "ping", "reliable",
                     "unreliable", "fragment", "unsequenced", "bandwidth", "throttle",
                     "unreliable-fragment")
GAME_KINDS = {1: "Hello", 2: "Welcome", 3: "Refusal", 4: "Inputs", 5: "Checksum", 6: "Pause",
              7: "Leave", 8: "Return"}


def describe_datagram(data):
    """One line for a datagram of ENet's: its header and each command, with
    the reliable sequence number, what an acknowledgement acknowledges, and
    the game's message (for inputs: the first step, the count and the step
    acknowledged), for the capture of a link."""
    if len(data) < 2:
        return "short"
    peer = struct.unpack_from(">H", data, 0)[0]
    parts = ["peer=%d" % (peer & 0x0FFF)]
    at = 2
    if peer & 0x8000 and len(data) >= 4:
        parts.append("sent=%d" % struct.unpack_from(">H", data, 2)[0])
        at = 4
    while at < len(data):
        if at + 4 > len(data):
            parts.append("cut")
            break
        number = data[at] & 0x0F
        flag = "!" if data[at] & 0x80 else ""
        sequence = struct.unpack_from(">H", data, at + 2)[0]
        if number >= len(ENET_COMMAND_SIZES) or ENET_COMMAND_SIZES[number] == 0 or \
                at + ENET_COMMAND_SIZES[number] > len(data):
            parts.append("bad(%d)" % number)
            break
        size = ENET_COMMAND_SIZES[number]
        text = "%s%s#%d" % (ENET_COMMAND_NAMES[number], flag, sequence)
        if number == 9:
            text += "/%d" % struct.unpack_from(">H", data, at + 4)[0]
        if number == 1:
            acked, sent = struct.unpack_from(">HH", data, at + 4)
            text += "(acks#%d@%d)" % (acked, sent)
        if number in ENET_DATA_LENGTH_AT:
            length = struct.unpack_from(">H", data, at + ENET_DATA_LENGTH_AT[number])[0]
            carried = data[at + size:at + size + length]
            size += length
            kind = GAME_KINDS.get(carried[4], "?") if carried[:4] == b"BVXN" and \
                len(carried) > 4 else "?"
            text += "[%s" % kind
            if kind == "Inputs" and len(carried) >= 14:
                first, acknowledged = struct.unpack_from("<II", carried, 5)
                text += " %d+%d ack%d" % (first, carried[13], acknowledged)
            elif kind == "Checksum" and len(carried) >= 13:
                text += " %d" % struct.unpack_from("<I", carried, 5)[0]
            text += "]"
        parts.append(text)
        at += size
    return " ".join(parts)


def carries_leave(data):
    """Whether an ENet datagram carries the game's Leave message (its magic,
    then kind 7: src/net/messages.h)."""
    return any(carried[:5] == b"BVXN\x07" for _, carried in enet_commands(data))


def free_udp_port():
    """A loopback UDP port nobody holds now."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Relay:
    def __init__(self, host_port, delay=0.0, jitter=0.0, loss=0.0, repeat=0.0, seed=1,
                 mute_guest_after_goodbye=False, capture=None):
        self.host = ("127.0.0.1", host_port)
        self.delay, self.jitter, self.loss, self.repeat = delay, jitter, loss, repeat
        # Once the host says goodbye (the game's Leave), nothing of the
        # guest's reaches it: not even the acknowledgement of the goodbye, so
        # the host never hears it arrived.
        self.mute_guest_after_goodbye = mute_guest_after_goodbye
        self.goodbye_seen = False
        # With a path: every datagram, its time (seconds since the start),
        # its way and what became of it, one line each.
        self.capture = open(capture, "w") if capture else None
        self.started = time.monotonic()
        self.rng = random.Random(seed)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        # The host's side goes through a socket of its own, which remap()
        # changes: to the host the guest's address changes, as when its
        # router's mapping is lost and made again.
        self.upstream = self.sock
        # The guest's side likewise: remap_host() changes the socket the
        # host's datagrams reach the guest from, as when the host's router
        # gives the host's flow another port; the guest's still reach the
        # relay's own port.
        self.downstream = self.sock
        # While set, every datagram either way is lost, as behind a firewall.
        self.cut = False
        self.guest = None
        self.queue = []  # (when, order, data, where)
        self.order = 0
        self.counts = {"passed": 0, "lost": 0, "repeated": 0}
        # What each side sent, before the link's losses: datagrams and bytes.
        self.sent = {"guest": [0, 0], "host": [0, 0]}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=5)
        self.sock.close()
        for other in (self.upstream, self.downstream):
            if other is not self.sock:
                other.close()
        if self.capture:
            self.capture.close()

    def remap(self):
        """From now on the guest's datagrams reach the host from another port."""
        upstream = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        upstream.bind(("127.0.0.1", 0))
        self.upstream = upstream

    def remap_host(self):
        """From now on the host's datagrams reach the guest from another port."""
        downstream = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        downstream.bind(("127.0.0.1", 0))
        self.downstream = downstream

    def _note(self, what, data, where):
        if self.capture:
            way = "to-host" if where == self.host else "to-guest"
            self.capture.write("%.4f %s %s %d %s\n" % (time.monotonic() - self.started, way, what,
                                                      len(data), describe_datagram(data)))

    def _schedule(self, data, where):
        if self.cut:
            self.counts["lost"] += 1
            self._note("cut", data, where)
            return
        if self.rng.random() < self.loss:
            self.counts["lost"] += 1
            self._note("lost", data, where)
            return
        copies = 2 if self.rng.random() < self.repeat else 1
        self._note("came" if copies == 1 else "came-twice", data, where)
        self.counts["repeated"] += copies - 1
        for _ in range(copies):
            when = time.monotonic() + self.delay + self.rng.uniform(0, self.jitter)
            heapq.heappush(self.queue, (when, self.order, data, where))
            self.order += 1

    def _run(self):
        while not self._stop.is_set():
            now = time.monotonic()
            while self.queue and self.queue[0][0] <= now:
                _, _, data, where = heapq.heappop(self.queue)
                try:
                    (self.upstream if where == self.host else self.downstream).sendto(data,
                                                                                      where)
                    self.counts["passed"] += 1
                    self._note("passed", data, where)
                except OSError:
                    pass
            wait = min(0.002, max(0.0, self.queue[0][0] - now)) if self.queue else 0.002
            upstream = self.upstream
            ready, _, _ = select.select({self.sock, upstream, self.downstream}, [], [], wait)
            if not ready:
                continue
            try:
                data, sender = ready[0].recvfrom(65536)
            except OSError:
                continue
            if sender == self.host and ready[0] is not upstream:
                continue  # to the guest's old address: gone with its mapping
            side = "host" if sender == self.host else "guest"
            self.sent[side][0] += 1
            self.sent[side][1] += len(data)
            if sender == self.host:
                if self.mute_guest_after_goodbye and carries_leave(data):
                    self.goodbye_seen = True
                if self.guest:
                    self._schedule(data, self.guest)
            else:
                self.guest = sender
                if self.goodbye_seen:
                    self.counts["lost"] += 1
                    self._note("muted", data, self.host)
                    continue
                self._schedule(data, self.host)
