#!/bin/sh
# Runs a test binary in a network namespace of its own with only loopback:
# its peers bind where they like, and parallel tests never share a port.
exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
