#!/usr/bin/env python3
"""The sample harness keeps to ports of its own choosing, so that two runs on one machine cannot
reach each other's peers: with the ports the shipped Info.plist names held by something else (a
listener that takes connections and never answers), the samples that talk to each peer still
pass; and a peer that cannot start fails the harness at once, with the peer's own message.

The shipped ports are held inside a network namespace of the test's own (unshare, with its own
loopback), so that the test never takes them from the machine, where another user's peer may want
them. Where no namespace can be made, the rest runs without them held and the test says it was
skipped (exit status 77).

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


class Holder:
    """Listens on a port and takes every connection without a word, counting them; holds nothing
    when the port is taken already (by something else: the case this test is about anyway)."""

    def __init__(self, port):
        self.port = port
        self.taken = []
        self.listener = socket.socket()
        try:
            self.listener.bind(("127.0.0.1", port))
        except OSError:
            self.listener.close()
            self.listener = None
            return
        self.port = self.listener.getsockname()[1]
        self.listener.listen(16)
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                self.taken.append(self.listener.accept()[0])
            except OSError:
                return

    def close(self):
        if self.listener:
            self.listener.close()


def failures_of_a_peer_that_cannot_start(build):
    problems = []
    # A peer that ends before naming its port: the harness says so with what the peer said.
    said = samples_test.Peer(["/bin/sh", "-c", "echo 'no room here' >&2; exit 3"]).ports(limit=600)
    if not (isinstance(said, str) and "exit status 3" in said and "no room here" in said):
        problems.append("a peer that ended at once was reported as %r" % (said,))
    # A real peer on a port that something else serves.
    blocker = Holder(0)
    port = blocker.port
    peer = samples_test.Peer([os.path.join(build, samples_test.ADVERTS[0]), "--port", str(port),
                              "--richmedia-port", "0", "--seconds", "600"])
    said = peer.ports(limit=600)
    peer.stop()
    blocker.close()
    if not (isinstance(said, str) and "cannot listen on 127.0.0.1:%d" % port in said):
        problems.append("the advert peer on a taken port was reported as %r" % (said,))
    return problems


OWN_NETWORK = "ZZ_SAMPLES_PORTS_OWN_NETWORK"
SKIPPED = 77


def run_in_own_network():
    """Runs this test again in a network namespace of its own with its loopback up: its exit status,
    or why no namespace could be made."""
    why = "no way to make one was found"
    # Without privileges a user namespace maps us to root inside; as root, a network one will do.
    for unshare in (["unshare", "--map-root-user", "--net"], ["unshare", "--net"]):
        try:
            probe = subprocess.run(unshare + ["ip", "link", "set", "lo", "up"], capture_output=True,
                                   text=True)
        except OSError as error:
            return None, str(error)
        if probe.returncode != 0:
            why = "%s: %s" % (" ".join(unshare), probe.stderr.strip() or "exit status %d" % probe.returncode)
            continue
        inner = [sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
        return subprocess.run(unshare + ["sh", "-c", 'ip link set lo up && exec "$@"', "sh"] + inner,
                              env=dict(os.environ, **{OWN_NETWORK: "1"})).returncode, None
    return None, why


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    # The harness's own options (--check-layout, --sanitizer) go on to it.
    args, passed = parser.parse_known_args()
    own_network = os.environ.get(OWN_NETWORK) == "1"
    if not own_network:
        status, why = run_in_own_network()
        if status is not None:
            return status
        print("skipped: the shipped ports are not held, for want of a network namespace of its own (%s);"
              " the samples run all the same" % why, flush=True)
    problems = failures_of_a_peer_that_cannot_start(args.build)
    shipped = sorted({port for ports in samples_test.SHIPPED_PORTS.values() for port in ports})
    held = [Holder(port) for port in shipped] if own_network else []
    if own_network:
        print("holding %s in a network namespace of its own" %
              ", ".join("127.0.0.1:%d" % h.port for h in held if h.listener), flush=True)
    command = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "samples_test.py"),
               "--build", args.build, "--source", args.source] + passed + SAMPLES
    if subprocess.run(command).returncode != 0:
        problems.append("the samples failed while the shipped ports were held")
    for holder in held:
        holder.close()
        # Not a failure: another build's older harness on this machine may have knocked too.
        if holder.taken:
            print("note: %d connections reached 127.0.0.1:%d" % (len(holder.taken), holder.port))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    return 0 if own_network else SKIPPED


if __name__ == "__main__":
    sys.exit(main())
