#!/bin/sh
# Runs the command in a network namespace of its own with only the loopback interface, so
# that nothing a browser under test does can leave the machine. Where the machine gives no
# namespace (no privilege for it), the command runs as it is; the tests talk to 127.0.0.1 only.
if command -v ip >/dev/null 2>&1 && unshare --net true 2>/dev/null; then
  exec unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
