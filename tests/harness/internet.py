"""A small internet of network namespaces (iproute2), for games behind home
routers: a public side, routers with a masquerade and a home firewall
(nftables), and homes behind them; miniupnpd (UPnP IGD and NAT-PMP) on a
router when a test wants one.

Addresses live only inside the namespaces made here: the public side's
router hops in 198.18.0.0/15, a router's public WAN address 192.0.3.N (routed
only in the public side: miniupnpd 2.3.1 refuses every reserved range as its
own address, the documentation ones too), a server's on the public side's
loopback in 203.0.113.0/24, the homes in 192.168.N.0/24. The public side has
no route out, so nothing sent reaches this machine's own network.

Names carry the run's process id and a count, so that tests side by side
never meet; stop() ends every process started here (by its own pid) and
deletes every namespace, with their interfaces, even after a failure.
"""

import itertools
import os
import shutil
import signal
import subprocess
import tempfile
import time
import uuid

_count = itertools.count()


class NoNamespaces(RuntimeError):
    pass


# The router's NAT and a typical home firewall, with the chains miniupnpd
# 2.3.1 adds its rules to (it makes none itself, and a drop in any base chain
# is final, so the forward chain jumps to its own). nft wants a ';' after the
# last rule before a '}' on one line.
ROUTER_RULES = """
table ip nat {
  chain post { type nat hook postrouting priority srcnat; policy accept;
    oifname "wan" masquerade{flags}; }
}
table inet fw {
  chain miniupnpd { }
  chain prerouting_miniupnpd { }
  chain postrouting_miniupnpd { }
  chain prerouting { type nat hook prerouting priority dstnat; policy accept;
    jump prerouting_miniupnpd; }
  chain postrouting { type nat hook postrouting priority srcnat; policy accept;
    jump postrouting_miniupnpd; }
  chain input { type filter hook input priority filter; policy accept;
    iifname "wan" ct state established,related accept; iifname "wan" drop; }
  chain forward { type filter hook forward priority filter; policy drop;
    ct state established,related accept;
    iifname "lan" oifname "wan" accept;
    iifname "lan" oifname "lan" accept;
    iifname "wan" oifname "lan" jump miniupnpd; }
}
"""


def run(argv, check=True, timeout=20):
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            universal_newlines=True, timeout=timeout)
    if check and result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(argv), result.returncode,
                                                   result.stdout.strip()))
    return result


class Router:
    """Router n of the internet: its namespace, its WAN address and its homes."""

    def __init__(self, internet, n, public, upnp, natpmp, homes, symmetric=False,
                 firewall=True):
        self.internet = internet
        self.n = n
        self.ns = internet.name("r%d" % n)
        self.public = public
        self.wan_address = "192.0.3.%d" % n if public else "198.18.%d.2" % n
        self.lan_address = "192.168.%d.1" % n
        self.homes = [internet.name("h%d%s" % (n, "abcdefgh"[i])) for i in range(homes)]
        self.home_addresses = ["192.168.%d.%d" % (n, 2 + i) for i in range(homes)]
        self.upnp = upnp
        self.natpmp = natpmp
        self.symmetric = symmetric
        self.firewall = firewall
        self.lease_file = os.path.join(internet.folder, "r%d.leases" % n)
        self.pid_file = os.path.join(internet.folder, "r%d.pid" % n)
        self.daemon_pid = None


class Internet:
    """Build with add_router (router 1, 2, ...) then start(); stop() always."""

    def __init__(self):
        if os.geteuid() != 0:
            raise NoNamespaces("the simulated internet needs root (network namespaces, "
                               "nftables): run the router tests as root, as CI does")
        for tool in ("ip", "nft"):
            if shutil.which(tool) is None:
                raise NoNamespaces("the simulated internet needs %s (iproute2, nftables)" % tool)
        self.tag = "bvx%d-%d" % (os.getpid(), next(_count))
        self.folder = tempfile.mkdtemp(prefix="bolvex-internet-")
        self.namespaces = []
        self.routers = []
        self.processes = []
        self.inet = self.name("inet")

    def name(self, role):
        return "%s-%s" % (self.tag, role)

    def add_router(self, public=True, upnp=False, natpmp=False, homes=1, symmetric=False,
                   firewall=True):
        """A router with homes behind it; public: a WAN address the public side
        routes to it (else one of the reserved benchmarking range, as behind
        another router); upnp, natpmp: miniupnpd answers them; symmetric: its
        masquerade gives every destination a port of its own (fully-random);
        firewall: the home firewall on top (without it, a bare masquerade)."""
        if upnp or natpmp:
            assert firewall, "miniupnpd adds its rules to the firewall's chains"
        router = Router(self, len(self.routers) + 1, public, upnp, natpmp, homes, symmetric,
                        firewall)
        self.routers.append(router)
        return router

    def in_ns(self, ns, argv):
        return ["ip", "netns", "exec", ns] + list(argv)

    def run_in(self, ns, argv, check=True, timeout=20):
        return run(self.in_ns(ns, argv), check=check, timeout=timeout)

    def _namespace(self, ns):
        result = run(["ip", "netns", "add", ns], check=False)
        if result.returncode != 0:
            raise NoNamespaces("this machine cannot make network namespaces (ip netns add: %s): "
                               "the router tests need them" % result.stdout.strip())
        self.namespaces.append(ns)
        run(["ip", "-n", ns, "link", "set", "lo", "up"])

    def _forward(self, ns):
        """The namespace routes between its interfaces (without procps' sysctl:
        /proc/sys/net is the namespace's own under ip netns exec)."""
        self.run_in(ns, ["sh", "-c", "echo 1 > /proc/sys/net/ipv4/ip_forward"])

    def start(self):
        try:
            self._start()
        except BaseException:
            self.stop()
            raise
        return self

    def _start(self):
        self._namespace(self.inet)
        self._forward(self.inet)
        # Servers of the public side, on its loopback.
        run(["ip", "-n", self.inet, "addr", "add", "203.0.113.1/32", "dev", "lo"])
        for r in self.routers:
            self._router(r)
        for r in self.routers:
            if r.upnp or r.natpmp:
                self._miniupnpd(r)

    def _router(self, r):
        self._namespace(r.ns)
        hop = "198.18.%d.1" % r.n
        run(["ip", "link", "add", "wan", "netns", r.ns, "type", "veth",
             "peer", "name", "to-r%d" % r.n, "netns", self.inet])
        run(["ip", "-n", self.inet, "addr", "add", hop + "/24", "dev", "to-r%d" % r.n])
        run(["ip", "-n", self.inet, "link", "set", "to-r%d" % r.n, "up"])
        if r.public:
            run(["ip", "-n", r.ns, "addr", "add", r.wan_address + "/32", "dev", "wan"])
            run(["ip", "-n", r.ns, "link", "set", "wan", "up"])
            run(["ip", "-n", r.ns, "route", "add", hop, "dev", "wan", "scope", "link"])
            run(["ip", "-n", self.inet, "route", "add", r.wan_address + "/32",
                 "dev", "to-r%d" % r.n])
        else:
            run(["ip", "-n", r.ns, "addr", "add", r.wan_address + "/24", "dev", "wan"])
            run(["ip", "-n", r.ns, "link", "set", "wan", "up"])
        run(["ip", "-n", r.ns, "route", "add", "default", "via", hop, "dev", "wan"])
        self._forward(r.ns)
        # The home network: a bridge, so that a home may hold two machines.
        run(["ip", "-n", r.ns, "link", "add", "lan", "type", "bridge"])
        run(["ip", "-n", r.ns, "addr", "add", r.lan_address + "/24", "dev", "lan"])
        run(["ip", "-n", r.ns, "link", "set", "lan", "up"])
        for i, (home, address) in enumerate(zip(r.homes, r.home_addresses)):
            self._namespace(home)
            port = "port%d" % i
            run(["ip", "link", "add", "eth0", "netns", home, "type", "veth",
                 "peer", "name", port, "netns", r.ns])
            run(["ip", "-n", r.ns, "link", "set", port, "master", "lan"])
            run(["ip", "-n", r.ns, "link", "set", port, "up"])
            run(["ip", "-n", home, "addr", "add", address + "/24", "dev", "eth0"])
            run(["ip", "-n", home, "link", "set", "eth0", "up"])
            run(["ip", "-n", home, "route", "add", "default", "via", r.lan_address])
        rules = os.path.join(self.folder, "r%d.nft" % r.n)
        with open(rules, "w") as f:
            text = ROUTER_RULES.replace("{flags}", " fully-random" if r.symmetric else "")
            f.write(text if r.firewall else text[:text.index("table inet fw")])
        self.run_in(r.ns, ["nft", "-f", rules])

    def _miniupnpd(self, r):
        conf = os.path.join(self.folder, "r%d.conf" % r.n)
        subnet = "192.168.%d.0/24" % r.n
        # Behind another router (a reserved WAN address) miniupnpd reads the
        # interface's address itself, says port forwarding is impossible and
        # maps nothing; given as ext_ip it would not start.
        lines = [
            "ext_ifname=wan", "listening_ip=lan",
            "ipv6_disable=yes", "http_port=5000",
            "enable_upnp=%s" % ("yes" if r.upnp else "no"),
            "enable_natpmp=%s" % ("yes" if r.natpmp else "no"),
            "secure_mode=yes", "system_uptime=yes", "uuid=%s" % uuid.uuid4(),
            "lease_file=%s" % r.lease_file,
            "upnp_table_name=fw", "upnp_nat_table_name=fw",
            "upnp_forward_chain=miniupnpd", "upnp_nat_chain=prerouting_miniupnpd",
            "upnp_nat_postrouting_chain=postrouting_miniupnpd",
            "allow 1024-65535 %s 1024-65535" % subnet,
            "deny 0-65535 0.0.0.0/0 0-65535",
        ]
        with open(conf, "w") as f:
            f.write("\n".join(lines + (["ext_ip=%s" % r.wan_address] if r.public else []))
                    + "\n")
        # miniupnpd leaves for the background (without -d, whose NAT-PMP walks
        # every port for a refused request) and writes its pid file.
        self.run_in(r.ns, ["miniupnpd", "-f", conf, "-P", r.pid_file])
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                with open(r.pid_file) as f:
                    r.daemon_pid = int(f.read().split()[0])
                break
            except (OSError, ValueError, IndexError):
                time.sleep(0.02)
        if r.daemon_pid is None:
            raise RuntimeError("miniupnpd did not start in %s" % r.ns)
        self._wait_listening(r)

    def _wait_listening(self, r):
        """Until miniupnpd answers on its ports (HTTP for UPnP, 5351 for NAT-PMP)."""
        wanted = []
        if r.upnp:
            wanted.append(("-tln", ":5000 "))
        if r.natpmp:
            wanted.append(("-uln", ":5351 "))
        deadline = time.monotonic() + 5
        while wanted and time.monotonic() < deadline:
            wanted = [(flags, port) for flags, port in wanted
                      if port not in self.run_in(r.ns, ["ss", flags]).stdout]
            time.sleep(0.02)
        if wanted:
            raise RuntimeError("miniupnpd in %s does not listen on %s" % (r.ns, wanted))

    def popen(self, ns, argv, **kwargs):
        """A process of the test's in namespace ns, ended by stop()."""
        proc = subprocess.Popen(self.in_ns(ns, argv), start_new_session=True, **kwargs)
        self.processes.append(proc)
        return proc

    # -- looking at a router

    def upnp_mappings(self, r, home=0):
        """The UDP port mappings the router's IGD lists, asked from a home:
        [(external port, internal address, internal port)]."""
        listing = self.run_in(r.homes[home], ["upnpc", "-l"], check=False).stdout
        found = []
        for line in listing.splitlines():
            words = line.split()
            # " 0 UDP  7007->192.168.1.2:7007  'Bolvex' '' 3599"
            if len(words) >= 3 and words[1] == "UDP" and "->" in words[2]:
                external, internal = words[2].split("->")
                address, _, port = internal.rpartition(":")
                found.append((int(external), address, int(port)))
        return found

    def nat_rules(self, r):
        """The router's miniupnpd chains as nft lists them."""
        return self.run_in(r.ns, ["nft", "list", "table", "inet", "fw"]).stdout

    def leases(self, r):
        try:
            with open(r.lease_file) as f:
                return [line.strip() for line in f if line.strip()]
        except FileNotFoundError:
            return []

    # -- teardown

    def stop(self):
        for proc in self.processes:
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        self.processes = []
        for r in self.routers:
            if r.daemon_pid:
                _end(r.daemon_pid)
                r.daemon_pid = None
        for ns in reversed(self.namespaces):
            run(["ip", "netns", "del", ns], check=False)
        self.namespaces = []
        shutil.rmtree(self.folder, ignore_errors=True)

    def left_behind(self):
        """What of this internet still exists: its namespaces, its daemons."""
        names = run(["ip", "netns", "list"]).stdout.split()
        left = [n for n in names if n.startswith(self.tag + "-")]
        left += ["miniupnpd %d" % r.daemon_pid for r in self.routers
                 if r.daemon_pid and _alive(r.daemon_pid)]
        return left


def _alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


def _end(pid):
    """Ends a daemon of ours, by its pid: politely, then not."""
    for sig, wait in ((signal.SIGTERM, 2.0), (signal.SIGKILL, 2.0)):
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline:
            if not _alive(pid):
                return
            time.sleep(0.02)
