"""Meeting by code in the simulated internet: where bolvex-meet stands on
its public side, and the game's --verbose lines that tell the code and the
way a guest came."""

import re

SERVER = "203.0.113.1"
MEET_PORT = 6262
# The game's bound on each wait of the meeting, and a margin for a busy machine.
BOUND = 3.0
MARGIN = 3.0
CODE_LINE = re.compile(r"bolvex: meeting: code ([0-9A-Z]{3}-[0-9A-Z]{3}) from ")
HOST_WAY = re.compile(r"bolvex: meeting: the guest came by way of (.+?) \(")
GUEST_WAY = re.compile(r"bolvex: meeting: connected by way of (.+?) \(")
# The ways, as the game names them.
SAME_NETWORK = "the same network"
INTERNET = "the internet"
MEETING_SERVER = "the meeting server"
RELAY = "the meeting server's relay"
