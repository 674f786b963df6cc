"""Runs the DHT nodes of the swarm test, all in this one process: Debian's
libtorrent (python3-libtorrent), one session a node, each on an address of
its own on a device of this namespace, with a node id valid for that address
(BEP 42), no bootstrap names (the default is a public host), no LSD, UPnP or
NAT-PMP, and the checks on routing and search addresses off (the swarm's
addresses are all in a few small ranges). The nodes are introduced to each
other with add_dht_node. Prints "ready" once every node has others in its
table, then runs until it is ended (SIGTERM).

    python3 dht_swarm_nodes.py PORT ADDRESS...
"""

import random
import signal
import socket
import struct
import sys
import time

import libtorrent as lt


def crc32c(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0x82F63B78 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFF


def node_id(address):
    """A node id valid for address (BEP 42)."""
    ip = struct.unpack("!I", socket.inet_aton(address))[0]
    r = random.randrange(8)
    crc = crc32c(struct.pack("!I", (ip & 0x030F3FFF) | (r << 29)))
    first = bytes([crc >> 24 & 0xFF, crc >> 16 & 0xFF, (crc >> 8 & 0xF8) | random.randrange(8)])
    return first + bytes(random.randrange(256) for _ in range(16)) + bytes([r])


def session(address, port):
    # The node id goes in as a saved DHT state would hold it: the address's
    # bytes, then the id (the binding cannot set it otherwise).
    state = {b"dht state": {b"node-id": [socket.inet_aton(address) + node_id(address)]}}
    params = lt.read_session_params(lt.bencode(state))
    params.settings = {
        "listen_interfaces": "%s:%d" % (address, port),
        "enable_dht": True,
        "enable_lsd": False,
        "enable_upnp": False,
        "enable_natpmp": False,
        "dht_bootstrap_nodes": "",
        "dht_restrict_routing_ips": False,
        "dht_restrict_search_ips": False,
        "dht_prefer_verified_node_ids": False,
        "dht_ignore_dark_internet": False,
        "alert_mask": 0,
    }
    return lt.session(params)


def main():
    port = int(sys.argv[1])
    addresses = sys.argv[2:]
    ending = []
    signal.signal(signal.SIGTERM, lambda *_: ending.append(True))
    sessions = [session(address, port) for address in addresses]
    for i, s in enumerate(sessions):
        for j, other in enumerate(addresses):
            if j != i:
                s.add_dht_node((other, port))
    while not ending:
        time.sleep(0.1)
        if all(s.status().dht_nodes >= 2 for s in sessions):
            break
    print("ready", flush=True)
    while not ending:
        time.sleep(0.2)


if __name__ == "__main__":
    main()
