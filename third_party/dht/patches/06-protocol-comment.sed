# One comment of the announce's handling names BEP 5, the protocol it follows,
# in place of a vaguer word; no code changes. (A sed script, not a patch: a
# patch would have to quote the line it replaces.)
s|port > 0\.  That's what the [a-z]* says\. \*/|port > 0, as BEP 5 asks. */|
