"""The meeting protocol as docs/meeting.md lays it out, written again in Python
from that layout (not from the C++), and a client that speaks it from one UDP
socket on loopback; and bolvex-meet started on a free loopback port.

Environment: BOLVEX_MEET (the server's executable), set by tests/CMakeLists.txt.
"""

import os
import random
import select
import socket
import struct
import subprocess
import time

MARKER = b"MBVX"
VERSION = 2
REGISTER, RELEASE, JOIN, READY, RELAY, PROBE = 1, 2, 3, 4, 5, 6
CHALLENGE, REGISTERED, INTRODUCE, RELAY_READY, REFUSAL, SEEN = 0x81, 0x82, 0x83, 0x84, 0x85, 0x86
HOST, GUEST = 1, 2
OTHER_VERSION, NO_SUCH_CODE, HOST_SILENT, BUSY, FULL, TOO_MANY_TRIES, NO_SESSION = range(1, 8)
ALPHABET = "23456789ABCDEFGHJKMNPQRSTUVWXYZ"
NO_TOKEN = bytes(8)
LOOPBACK = "127.0.0.1"
# A bound that catches a hang: loopback answers in well under a millisecond.
ANSWER_TIMEOUT = 2.0


def ip_number(text):
    return struct.unpack("!I", socket.inet_aton(text))[0]


def ip_text(number):
    return socket.inet_ntoa(struct.pack("!I", number))


def address_bytes(address):
    """(ip text, port) as 4 + 2 bytes; None as zeros."""
    if address is None:
        return bytes(6)
    return struct.pack("!IH", ip_number(address[0]), address[1])


def read_address(data):
    ip, port = struct.unpack("!IH", data)
    return None if ip == 0 and port == 0 else (ip_text(ip), port)


def request(kind, token=NO_TOKEN, code=None, lan=None, session=None, nonce=None,
            version=VERSION):
    head = MARKER + bytes([version, kind])
    if kind == PROBE:
        return head + nonce + bytes(6)
    body = token
    if kind == REGISTER:
        body += address_bytes(lan)
    elif kind == JOIN:
        body += code.encode("ascii") + address_bytes(lan)
    elif kind in (READY, RELAY):
        body += struct.pack("!I", session)
    return head + body


SIZES = {CHALLENGE: 14, REGISTERED: 28, INTRODUCE: 33, RELAY_READY: 22, REFUSAL: 8, SEEN: 20}


def read_reply(data):
    """A reply as a dict, or None if it is no reply of the layout."""
    if len(data) < 6 or data[:4] != MARKER or SIZES.get(data[5]) != len(data):
        return None
    kind, body = data[5], data[6:]
    reply = {"kind": kind, "version": data[4]}
    if kind == CHALLENGE:
        reply["token"] = body[:8]
    elif kind == REGISTERED:
        reply.update(token=body[:8], code=body[8:14].decode("ascii"),
                     lifetime=struct.unpack("!H", body[14:16])[0], seen=read_address(body[16:22]))
    elif kind == INTRODUCE:
        reply.update(token=body[:8], session=struct.unpack("!I", body[8:12])[0], role=body[12],
                     wait_ms=struct.unpack("!H", body[13:15])[0],
                     other_public=read_address(body[15:21]), other_lan=read_address(body[21:27]))
    elif kind == RELAY_READY:
        reply.update(token=body[:8], session=struct.unpack("!I", body[8:12])[0],
                     tag=body[12:16])
    elif kind == REFUSAL:
        reply.update(refused=body[0], about=body[1])
    elif kind == SEEN:
        reply.update(nonce=body[:8], seen=read_address(body[8:14]))
    return reply


def tagged(datagram, tag):
    """An ENet datagram of a relayed match with tag in its checksum field: after
    the 2-byte peer field, and the sent time when the peer field's top bit
    says there is one."""
    at = 4 if datagram[0] & 0x80 else 2
    assert len(datagram) >= at + 4
    return datagram[:at] + tag + datagram[at + 4:]


class Client:
    """One UDP socket of a game: what it sent and got, byte for byte."""

    def __init__(self, server, ip=LOOPBACK):
        self.server = server
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        self.sock.bind((ip, 0))
        self.address = self.sock.getsockname()
        self.token = NO_TOKEN
        self.relay_tag = None  # once told RelayReady
        self.sent_bytes = 0
        self.got_bytes = 0
        self.got = []  # (data, from) of everything not yet taken

    def close(self):
        self.sock.close()

    def send_raw(self, data, port=None):
        self.sock.sendto(data, (LOOPBACK, port or self.server.port))
        self.sent_bytes += len(data)

    def receive(self, timeout=ANSWER_TIMEOUT):
        """The next datagram and where from, or None within the timeout."""
        if self.got:
            return self.got.pop(0)
        return self._read(timeout)

    def _read(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return None
        data, source = self.sock.recvfrom(65536)
        self.got_bytes += len(data)
        return data, source

    def drain(self):
        """Everything waiting now, without waiting."""
        while True:
            got = self._read(0)
            if got is None:
                return
            self.got.append(got)

    def next_reply(self, timeout=ANSWER_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            got = self.receive(max(0.0, deadline - time.monotonic()))
            if got is None:
                return None
            reply = read_reply(got[0])
            if reply is not None:
                if "token" in reply:
                    self.token = reply["token"]
                if "tag" in reply:
                    self.relay_tag = reply["tag"]
                return reply

    def ask(self, kind, **fields):
        """A request with the token held; challenged, once more with the new token."""
        self.send_raw(request(kind, token=self.token, **fields))
        reply = self.next_reply()
        if reply is not None and reply["kind"] == CHALLENGE:
            self.send_raw(request(kind, token=self.token, **fields))
            reply = self.next_reply()
        return reply

    def tell(self, kind, **fields):
        """A request that has no answer: with a token held already."""
        self.send_raw(request(kind, token=self.token, **fields))


class Server:
    """bolvex-meet on 127.0.0.1, on a free pair of ports, with its bounds as
    args give them."""

    def __init__(self, args=()):
        self.binary = os.environ.get("BOLVEX_MEET")
        if not self.binary:
            raise RuntimeError("set BOLVEX_MEET to the bolvex-meet executable")
        self.proc = None
        for _attempt in range(20):
            self.port = random.randrange(20000, 60000)
            self.proc = subprocess.Popen([self.binary, "--address", LOOPBACK, "--port",
                                          str(self.port)] + list(args),
                                         stderr=subprocess.PIPE)
            line = self._line(5.0)
            if "listening" in line:
                self.first_line = line
                return
            self.proc.wait(5)
            if "cannot take" not in line:
                raise RuntimeError("bolvex-meet did not start: %r" % line)
        raise RuntimeError("no free pair of ports")

    def _line(self, timeout):
        ready, _, _ = select.select([self.proc.stderr], [], [], timeout)
        return self.proc.stderr.readline().decode() if ready else ""

    def memory_kib(self, field="VmHWM"):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        raise RuntimeError("no %s for bolvex-meet" % field)

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        """Stops it (SIGTERM) and gives what it said on stderr after starting."""
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            _, rest = self.proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            _, rest = self.proc.communicate()
        return rest.decode(errors="replace")


def meet(server, lan_host=("192.168.1.2", 7007), lan_guest=("192.168.2.2", 7007),
         guest_ip=LOOPBACK, host_ip=LOOPBACK):
    """A host registered, a guest joined by its code, both introduced:
    (host, guest, host's introduction, guest's introduction)."""
    host, guest = Client(server, host_ip), Client(server, guest_ip)
    registered = host.ask(REGISTER, lan=lan_host)
    assert registered and registered["kind"] == REGISTERED, registered
    guest.send_raw(request(JOIN, code=registered["code"], lan=lan_guest))
    challenge = guest.next_reply()
    assert challenge and challenge["kind"] == CHALLENGE, challenge
    guest.tell(JOIN, code=registered["code"], lan=lan_guest)
    to_host = host.next_reply()
    assert to_host and to_host["kind"] == INTRODUCE, to_host
    host.tell(READY, session=to_host["session"])
    to_guest = guest.next_reply()
    assert to_guest and to_guest["kind"] == INTRODUCE, to_guest
    return host, guest, to_host, to_guest
