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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    # The harness's own options (--check-layout, --sanitizer) go on to it.
    args, passed = parser.parse_known_args()
    problems = failures_of_a_peer_that_cannot_start(args.build)
    shipped = sorted({port for ports in samples_test.SHIPPED_PORTS.values() for port in ports})
    held = [Holder(port) for port in shipped]
    print("holding %s" % ", ".join("127.0.0.1:%d" % h.port for h in held if h.listener), flush=True)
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
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
