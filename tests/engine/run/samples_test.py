#!/usr/bin/env python3
"""Runs sample device scripts (samples/*.script) through the built zirezudiz, one after another,
each in a fresh working folder with what it needs: its recordings, a stored history, a crash
notice, the local peers it talks to. The peers take free ports, and the run's resources point the
application at them (every other loopback service at a port that refuses), so that runs on one
machine never reach each other's peers. Fails when a run fails, or at once when a peer cannot
start.

  samples_test.py --build DIR --source DIR [--check-layout] [--sanitizer] [--midnight]
                  [--shard I/N] [SCRIPT ...]

--check-layout  runs with the layout check on: a dump or screenshot of a screen with a text cut
                off or a control out of reach fails the run.
--sanitizer     the build is instrumented (ASan+UBSan): any sanitizer report fails the test, and
                the report is printed.
--midnight      each run with local midnight 2 or 5 seconds (in turn) after it starts, as the
                tests that run the program do (tests/midnight_test.py), unless the sample pins
                its own zone.
--shard I/N     only every N-th script from the I-th, so that N such runs side by side run each
                script once.
Without SCRIPT names, every samples/*.script runs. Prints each script's time."""

import argparse
import os
import plistlib
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from midnight_test import shard, zone_with_midnight_in  # noqa: E402

# Each peer takes free ports (0) and names them in its first line; the ports the shipped
# Info.plist gives its services, in that order, are pointed at them for the sample's run.
ADNET = ["ads/adnet/zirezudiz-adnetdemo", "--serve", "--port", "0", "--seconds", "600"]
ADVERTS = ["ads/zirezudiz-advertpeer", "--port", "0", "--richmedia-port", "0", "--seconds", "600"]
SOCIAL = ["tests/sharing/share/zirezudiz-socialpeer", "--port", "0", "--seconds", "600"]
SHIPPED_PORTS = {ADNET[0]: [8473], ADVERTS[0]: [8471, 8472], SOCIAL[0]: [8431]}
# Only a hang takes a peer this long to name its ports.
PEER_START_LIMIT = 60
LOOPBACK = re.compile(r"^http://127\.0\.0\.1:(\d+)(/.*)?$")


class Peer:
    """A peer program on ports of its own choosing. Its output is drained on threads, so that it
    never stops on a full pipe; a peer that fails to start says why at once."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        errors="replace")
        self.name = os.path.basename(command[0])
        self.first_line = queue.Queue()
        self.errors = []
        self.lines = []
        self.reader = threading.Thread(target=self._read_output, daemon=True)
        self.reader.start()
        self.error_reader = threading.Thread(target=lambda: self.errors.extend(self.process.stderr), daemon=True)
        self.error_reader.start()

    def _read_output(self):
        first = True
        for line in self.process.stdout:
            self.lines.append(line)
            if first:
                self.first_line.put(line)
                first = False
        if first:
            self.first_line.put(None)

    def ports(self, limit=PEER_START_LIMIT):
        """The ports the peer serves, or a failure: its own message when it ended."""
        try:
            line = self.first_line.get(timeout=limit)
        except queue.Empty:
            return "%s named no port within %d s" % (self.name, limit)
        if line is None:
            status = self.process.wait()
            self.error_reader.join(timeout=5)
            return "%s did not start (exit status %d): %s" % (self.name, status, "".join(self.errors).strip())
        ports = [int(port) for port in re.findall(r"127\.0\.0\.1:(\d+)", line)]
        return ports if ports and all(ports) else "%s named no port: %r" % (self.name, line)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def said(self):
        """Everything the peer printed, once it has ended."""
        self.stop()
        self.reader.join(timeout=5)
        return self.lines


def closed_port():
    """A loopback port held bound and never listening: a connection to it is refused, and while it
    is held no other process can take it (it is bound without SO_REUSEADDR)."""
    held = socket.socket()
    held.bind(("127.0.0.1", 0))
    return held


def resources_for(work, source, ports, closed):
    """A copy of the bundle (links to its entries) whose Info.plist points every loopback service
    at this run's ports: `ports` maps a shipped port to the peer's, any other goes to `closed`, and
    so does every https service."""
    shipped = os.path.join(source, "resources")
    folder = os.path.join(work, "resources")
    os.makedirs(folder)
    for entry in os.listdir(shipped):
        if entry != "Info.plist":
            os.symlink(os.path.join(shipped, entry), os.path.join(folder, entry))
    with open(os.path.join(shipped, "Info.plist"), "rb") as f:
        info = plistlib.load(f)
    for key, value in info.items():
        match = LOOPBACK.match(value) if isinstance(value, str) else None
        if match:
            info[key] = "http://127.0.0.1:%d%s" % (ports.get(int(match.group(1)), closed), match.group(2) or "")
        elif isinstance(value, str) and value.startswith("https://"):
            # The crash and usage services: no sample has a peer for them, and a run reaches
            # nothing outside this machine.
            info[key] = "http://127.0.0.1:%d/%s" % (closed, value[len("https://"):])
        elif isinstance(value, str) and re.search(r"//(localhost|127\.|\[::1\])", value):
            raise ValueError("Info.plist %s names this machine in a form the harness does not rewrite: %s"
                             % (key, value))
    with open(os.path.join(folder, "Info.plist"), "wb") as f:
        plistlib.dump(info, f)
    return folder


def twitter_keychain(home, build, source):
    os.makedirs(os.path.join(home, "Library"), exist_ok=True)
    path = os.path.join(home, "Library", "Keychain.plist")
    with open(path, "wb") as f:
        plistlib.dump({"Zirezudiz": {"twitterToken": "12345-access-Zt9", "twitterSecret": "access-secret-Wq3"}},
                      f, fmt=plistlib.FMT_BINARY)
    os.chmod(path, 0o600)


def stored_days(home, build, source, today=None):
    subprocess.run([os.path.join(build, "screens/history/zirezudiz-daygen"), "--home", home, "--days", "12"]
                   + (["--today", today] if today else []), check=True, stdout=subprocess.DEVNULL)


def crash_notice(home, build, source):
    # The helper crashes on purpose, leaving its notice in the home folder.
    env = dict(os.environ, ASAN_OPTIONS="handle_segv=0:detect_leaks=0")
    subprocess.run([os.path.join(build, "tests/diagnostics/crash/crash_helper"), home,
                    os.path.join(source, "resources"), "segv"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)


def stored_laps(home):
    """Each day file's laps by its date, in the day's order: each lap's keys with the archive's
    references followed (a list as its entries, "$null" as None)."""
    days = {}
    documents = os.path.join(home, "Documents")
    for name in sorted(os.listdir(documents)):
        if not name.endswith(".day-archive"):
            continue
        with open(os.path.join(documents, name), "rb") as f:
            archive = plistlib.load(f)
        objects = archive["$objects"]

        def value(item):
            if isinstance(item, plistlib.UID):
                item = objects[item.data]
            if isinstance(item, dict) and "NS.objects" in item:
                return [value(entry) for entry in item["NS.objects"]]
            return None if item == "$null" else item

        day = objects[archive["$top"]["root"].data]
        days[name[:-len(".day-archive")]] = [{key: value(item) for key, item in value(lap).items() if key != "$class"}
                                             for lap in objects[day["laps"].data]["NS.objects"]]
    return days


def laps_by_day(home):
    """Each day file's laps as (notes, feelingType), by its date."""
    return {day: [(lap.get("notes"), lap["feelingType"]) for lap in laps] for day, laps in stored_laps(home).items()}


def edits_in_their_days(home, build, source):
    # What samples/day-change.script edits after midnight, and the day each edit belongs to: the
    # meter's lap details a lap of the new day, the stored day's lap details that day's lap.
    days = laps_by_day(home)
    expected = {"Lap after midnight": ("2026-12-14", 1), "Stored day lap": ("2026-12-11", 3)}
    problems = []
    for notes, (day, feeling) in expected.items():
        found = [d for d, laps in days.items() if any(n == notes for n, _ in laps)]
        if found != [day]:
            problems.append("notes %r are in %s, not only in %s" % (notes, found or "no day file", day))
        elif (notes, feeling) not in days[day]:
            problems.append("the lap with notes %r in %s has feeling %s, not %d"
                            % (notes, day, [f for n, f in days[day] if n == notes], feeling))
    return "; ".join(problems) or None


def launch_reports(peer_lines, home):
    # A launch with its network on (--network) sends the install tracker and the download ping once,
    # and the ping's answer is remembered for the next launch.
    requests = [line.split()[2] for line in peer_lines[1:] if len(line.split()) >= 3]
    missing = [path for path in ("/track/state.php", "/track/track.php", "/oapi/dl.jsp")
               if requests.count(path) != 1]
    if missing:
        return "the advert peer did not see each of %s once; it saw %s" % (missing, requests)
    preferences = os.path.join(home, "Library", "Preferences")
    for name in os.listdir(preferences) if os.path.isdir(preferences) else []:
        with open(os.path.join(preferences, name), "rb") as f:
            if plistlib.load(f).get("RMStartResult") is True:
                return None
    return "RMStartResult is not stored after the ping was answered"


# What each sample needs beside the walk: recordings, environment, a peer, a prepared home.
SAMPLES = {
    "adnet-banner": {"peer": ADNET},
    "adnet-click": {"peer": ADNET},
    "adnet-interstitial": {"peer": ADNET},
    "adnet-refused": {"peer": ADNET},
    "adnet-transition": {"peer": ADNET},
    "adnet-turn": {"peer": ADNET},
    "adverts": {"peer": ADVERTS, "network": True, "peer_check": launch_reports},
    "body": {"env": {"LC_ALL": "en_GB.UTF-8"}},
    "crash-prompt": {"home": crash_notice},
    "day-change": {"gpx": True, "audio": True, "home": lambda home, build, source: stored_days(home, build, source, "2026-12-13"), "check": edits_in_their_days},
    "every-screen": {"gpx": True, "audio": True, "music": True, "home": stored_days},
    "facebook-dialog": {"peer": SOCIAL},
    "help-pages": {"gpx": True, "env": {"LANGUAGE": "de"}},
    "history": {"gpx": True, "home": stored_days},
    "lap-map": {"gpx": True},
    "more-tab": {"gpx": True},
    "music": {"music": True},
    "share": {"peer": SOCIAL, "home": twitter_keychain},
    "start-meter": {"gpx": True, "audio": True},
    "workout-screens": {"gpx": True, "audio": True},
}

MARKED = re.compile(r" (clipped|offscreen)( offscreen)?$")
SANITIZER_REPORT = re.compile(r"ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer")


def screenshot_folders(script):
    with open(script) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if len(words) == 2 and words[0] == "screenshot":
                yield os.path.dirname(words[1])


def run_sample(name, args, midnight_in=None):
    needs = SAMPLES.get(name, {})
    source, build = args.source, args.build
    script = os.path.join(source, "samples", name + ".script")
    work = tempfile.mkdtemp(prefix="zz-sample-" + name + "-")
    peer = None
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        for folder in screenshot_folders(script):
            os.makedirs(os.path.join(work, folder), exist_ok=True)
        if "home" in needs:
            needs["home"](home, build, source)
        ports = {}
        if "peer" in needs:
            peer = Peer([os.path.join(build, needs["peer"][0])] + needs["peer"][1:])
            served = peer.ports()
            if isinstance(served, str):
                return "its peer did not start: " + served
            ports = dict(zip(SHIPPED_PORTS[needs["peer"][0]], served))
        command = [os.path.join(build, "engine/run/zirezudiz"), "--home", home,
                   "--accel", os.path.join(source, "samples/walk-jog-run-10min.csv"), "--script", script,
                   "--resources", resources_for(work, source, ports, args.closed_port)]
        if needs.get("gpx"):
            command += ["--gpx", os.path.join(source, "samples/walk-jog-run-10min.gpx")]
        if needs.get("audio"):
            command += ["--audio-in", os.path.join(source, "samples/heart-72bpm.wav")]
        if needs.get("music"):
            command += ["--music", os.path.join(source, "samples/music")]
        if needs.get("network"):
            command.append("--network")
        if args.check_layout:
            command.append("--check-layout")
        env = dict(os.environ, **needs.get("env", {}))
        if midnight_in is not None and "TZ" not in needs.get("env", {}):
            env["TZ"] = zone_with_midnight_in(midnight_in)
        run = subprocess.run(command, cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, errors="replace", timeout=args.timeout)
        if args.sanitizer and SANITIZER_REPORT.search(run.stderr):
            return "sanitizer report:\n" + run.stderr[-20000:]
        marked = sorted({line.strip() for line in run.stdout.splitlines() if MARKED.search(line)})
        if marked:
            print("  marked in its dumps:\n    " + "\n    ".join(marked))
        if run.returncode != 0:
            return "exit status %d:\n%s" % (run.returncode, run.stderr[-6000:])
        if "peer_check" in needs:
            failure = needs["peer_check"](peer.said(), home)
            if failure:
                return failure
        return needs["check"](home, build, source) if "check" in needs else None
    except subprocess.TimeoutExpired:
        return "did not end within %d s" % args.timeout
    finally:
        if peer is not None:
            peer.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--check-layout", action="store_true")
    parser.add_argument("--sanitizer", action="store_true")
    parser.add_argument("--timeout", type=int, default=600)
    parser.add_argument("--midnight", action="store_true")
    parser.add_argument("--shard", default="1/1")
    parser.add_argument("scripts", nargs="*")
    args = parser.parse_args()
    args.build, args.source = os.path.abspath(args.build), os.path.abspath(args.source)
    if shard([], args.shard) is None:
        parser.error("--shard %s: I must be from 1 to N" % args.shard)
    names = args.scripts or sorted(f[:-len(".script")] for f in os.listdir(os.path.join(args.source, "samples"))
                                   if f.endswith(".script"))
    names = shard(names, args.shard)
    held = closed_port()
    args.closed_port = held.getsockname()[1]
    failed = 0
    for index, name in enumerate(names):
        midnight_in = (2, 5)[index % 2] if args.midnight else None
        started = time.monotonic()
        print(name + (", midnight %d s in" % midnight_in if args.midnight else ""), flush=True)
        failure = run_sample(name, args, midnight_in)
        print("  %s in %.1f s" % ("FAILED" if failure else "ok", time.monotonic() - started), flush=True)
        if failure:
            failed += 1
            print(failure, flush=True)
    print("%d passed, %d failed" % (len(names) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
