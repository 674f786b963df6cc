#!/usr/bin/env python3
"""capture_waits.py CAPTURE...: from the network test relay's capture of every
datagram (tests/harness/relay.py, capture=PATH), each way's reliable ENet
commands (messages, pings) and the longest wait between two copies of one,
which ENet doubles at each loss. One line per capture."""

import collections
import re
import sys

COMMAND = re.compile(r"\b(reliable|ping|throttle)!#(\d+)")


def waits(path):
    copies = {"to-host": collections.defaultdict(list), "to-guest": collections.defaultdict(list)}
    with open(path) as f:
        for line in f:
            fields = line.split()
            # What left a side: every datagram the relay took in, lost or not.
            if len(fields) < 3 or fields[2] == "passed" or fields[1] not in copies:
                continue
            for m in COMMAND.finditer(line):
                copies[fields[1]][m.group(1), m.group(2)].append(float(fields[0]))
    parts = []
    for way, commands in copies.items():
        longest = 0.0
        for times in commands.values():
            longest = max([longest] + [b - a for a, b in zip(times, times[1:])])
        most = max((len(t) for t in commands.values()), default=0)
        parts.append("%s: %d reliable commands, at most %d copies, longest wait %.2f s"
                     % (way, len(commands), most, longest))
    return "; ".join(parts)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    for path in sys.argv[1:]:
        print("%s: %s" % (path, waits(path)))
