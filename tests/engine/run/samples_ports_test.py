#!/usr/bin/env python3
"""The sample harness keeps to ports of its own choosing, so that two runs on one machine cannot
reach each other's peers: with the ports the shipped Info.plist names held by something else (a
listener that takes connections and never answers), the samples that talk to each peer still
pass; and a peer that cannot start fails the harness at once, with the peer's own message.

  samples_ports_test.py --build DIR --source DIR [--check-layout] [--sanitizer]"""

import argparse
import os
import socket
import subprocess
import sys
import threading

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import samples_test  # noqa: E402

# One sample per peer.
SAMPLES = ["adverts", "share", "adnet-banner"]


def hold(port):
    """Listens on the port and takes every connection without a word; None when the port is taken
    already (by something else: the case this test is about anyway)."""
    listener = socket.socket()
    try:
        listener.bind(("127.0.0.1", port))
    except OSError:
        listener.close()
        return None
    listener.listen(16)
    taken = []

    def accept():
        while True:
            try:
                taken.append(listener.accept()[0])
            except OSError:
                return

    threading.Thread(target=accept, daemon=True).start()
    return listener


def failures_of_a_peer_that_cannot_start(build):
    problems = []
    # A peer that ends before naming its port: the harness says so with what the peer said.
    said = samples_test.Peer(["/bin/sh", "-c", "echo 'no room here' >&2; exit 3"]).ports(limit=600)
    if not (isinstance(said, str) and "exit status 3" in said and "no room here" in said):
        problems.append("a peer that ended at once was reported as %r" % (said,))
    # A real peer on a port that something else serves.
    blocker = hold(0)
    port = blocker.getsockname()[1]
    peer = samples_test.Peer([os.path.join(build, samples_test.ADVERTS[0]), "--port", str(port),
                              "--richmedia-port", "0", "--seconds", "600"])
    said = peer.ports(limit=600)
    peer.stop()
    blocker.close()
    if not (isinstance(said, str) and "cannot listen on 127.0.0.1:%d" % port in said):
        problems.append("the advert peer on a taken port was reported as %r" % (said,))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    # The harness's own options (--check-layout, --sanitizer) go on to it.
    args, passed = parser.parse_known_args()
    problems = failures_of_a_peer_that_cannot_start(args.build)
    shipped = sorted({port for ports in samples_test.SHIPPED_PORTS.values() for port in ports})
    held = [hold(port) for port in shipped]
    print("holding %s" % ", ".join("127.0.0.1:%d" % port for port, h in zip(shipped, held) if h), flush=True)
    command = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "samples_test.py"),
               "--build", args.build, "--source", args.source] + passed + SAMPLES
    if subprocess.run(command).returncode != 0:
        problems.append("the samples failed while the shipped ports were held")
    for listener in held:
        if listener:
            listener.close()
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
