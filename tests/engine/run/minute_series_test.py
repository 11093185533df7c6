#!/usr/bin/env python3
"""Generated walks on the built zirezudiz, their day files read back: each lap's per-minute series
against the lap by the rule of the README's "What a day file holds", every expected figure
reckoned from the generated walk (its cadence, the settings' default strides, the track's km/h)
and the script's instants, none from the engine's counters.

  minute_series_test.py --build DIR --source DIR [--seed N] [--runs N] [--sanitizer] [--keep DIR]
                        [--verbose]

Each run makes a recording with zirezudiz-accelgen (walk, jog, run and stand segments), for half
of the runs a track with zirezudiz-gpxgen (its speeds the cadence times the default stride, a
signal gap in it), and a device script that taps Start (a pause, then Start with its countdown),
pauses and starts again, starts a new lap ("Lap & Reset" > "Start new"), goes to the background,
walks through midnight (`zone UTC`, `clock`) and waits past the recording's end or stops before
it: each cut at an instant of its own within a second, midnight and the end a generated part of
a minute after its tick. For each lap:

- its series are of one length, as many samples as its time and cuts give: without a track a
  sample at every 60th tick since a Start or a cut and one for each part-minute a cut ends (a
  pause's only when it holds a step); with a track as many as the fixes' spacing allows;
- without a track the step series adds up to the lap's steps; with one, to the lap's steps less
  what normalising whole synced minutes moves: such a minute spans at most 60 s and the spacing
  of two fixes, so at most that part of its steps;
- no sample holds a step without calories, nor without a speed above 0 unless it is shorter than
  the 0.72 s (0.0002 h) the engine divides a distance by;
- no sample is faster than its steps' strides over its seconds (as many steps heard as a longer
  gait as the detector may): without a track its seconds are known, with one they are at least
  the N - 1 periods its N steps span;
- its time is the seconds it counted: from the clock's setting to the first tap, from the tick
  before each countdown's end or from its cut, to the next pause, cut or the recording's end
  (each day's time the seconds counted on it);
- at midnight the old day's last sample holds the walker's pace.

Runs --runs seeds from --seed on, each seed its own kind of walk (seed % 4) and variant; a failed
run prints the command that runs it again with its files kept (--keep DIR), and --verbose prints
every lap. With --sanitizer (the ASan+UBSan build) a sanitizer report fails the run too."""

import argparse
import datetime
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from samples_test import SANITIZER_REPORT, closed_port, resources_for, stored_laps  # noqa: E402

# The settings' default strides (metres), which the track's speeds and the engine's distances use.
STRIDES = {"walk": 0.714, "jog": 1.071, "run": 1.428}
CADENCES = {"walk": (100, 120), "jog": (140, 160), "run": (165, 180)}
# The detector hears some steps as the next gait, whose stride is longer: at most this share of
# a gait's steps, and a step more (generated walks of 100 to 120 steps a minute stored whole
# minutes up to 4.2 % fast, a twelfth of their steps heard as jogging; jogs of 140 to 160 up to
# 16 %, half; runs none faster). A sample of 7 walking steps held 2 heard as jogging.
LONGER = {"walk": "jog", "jog": "run", "run": "run"}
HEARD_LONGER = {"walk": 0.1, "jog": 0.6, "run": 0.0}
COUNTDOWN = 5.0
RATE = 30.0  # the recording's samples a second
# The location manager drops a fix closer than this to the last one it passed on.
FILTER_METRES = 10.0
# Without a fix for this long, counting leaves synced mode.
SYNC_LOST_SECONDS = 30.0
EPSILON = 0.002
# The shortest time the engine divides a distance by: 0.0002 h.
SHORTEST_SECONDS = 0.72
# The engine reckons speeds in single precision.
ROUNDING = 1e-3


def pace(kind, cadence):
    """km/h of a gait at a cadence with its default stride."""
    return cadence * STRIDES[kind] * 60 / 1000 if kind in STRIDES else 0.0


def farthest(kind, steps):
    """The most metres `steps` steps of a gait are stored as: as many of them heard as the longer
    gait as the detector may."""
    longer = min(steps, math.ceil(HEARD_LONGER[kind] * steps) + 1)
    return steps * STRIDES[kind] + longer * (STRIDES[LONGER[kind]] - STRIDES[kind])


def fastest(kind, cadence, steps, seconds=None):
    """The fastest `steps` steps of a gait are stored at (km/h), over `seconds`, or where those are
    not known over the fewest that hold them, steps - 1 of their periods (one step tells no pace)."""
    if seconds is None:
        seconds = (steps - 1) * 60 / cadence if steps > 1 else 0.0
    return farthest(kind, steps) / seconds * 3.6 if seconds > 0 else math.inf


class Walk:
    """The generated walk: (start, end, kind, cadence) from 0."""

    def __init__(self, segments):
        self.segments = []
        start = 0.0
        for kind, cadence, seconds in segments:
            self.segments.append((start, start + seconds, kind, cadence))
            start += seconds

    def within(self, t0, t1):
        return [s for s in self.segments if s[0] < t1 and s[1] > t0]

    def fastest(self, t0, t1, steps, seconds=None):
        """The fastest `steps` steps walked in [t0, t1] can be stored at (km/h), over `seconds` or
        the fewest that hold them; 0 where it only stands."""
        return max([fastest(s[2], s[3], steps, seconds) for s in self.within(t0, t1) if s[2] in STRIDES] or [0.0])

    def one_gait(self, t0, t1):
        """(kind, cadence) where one moving segment covers [t0, t1], else None."""
        segments = self.within(t0, t1)
        if len(segments) == 1 and segments[0][2] in STRIDES:
            return segments[0][2], segments[0][3]
        return None

    def moving(self, t0, t1):
        return any(s[2] in STRIDES for s in self.within(t0, t1))


def at_ms(t):
    return round(t, 3)


def fraction(rng):
    """A part of a second well away from the ticks, which fall on the run's whole seconds."""
    return rng.uniform(0.15, 0.85)


class Plan:
    """One run: the walk, the track, the script's instants."""

    NAMES = ("midnight without a track, a wait past the end", "a track with a gap, a new lap, a wait past the end",
             "a track, standing, a pause, midnight, the recording's end",
             "walk, jog, run and stand, a pause, the background, a new lap, the recording's end")

    def __init__(self, seed):
        self.seed = seed
        self.rng = random.Random(seed)
        self.segments = [("stand", 0, 2)]  # nothing to count before the first tap
        self.track = False
        self.gaps = []
        self.events = []  # (instant, kind, commands)
        self.midnight = None
        self.clock_at = 0.0
        self.wait_past_end = None
        self.start = at_ms(1 + fraction(self.rng))
        self.day = datetime.date(2026, 3, 1) + datetime.timedelta(days=self.rng.randrange(300))
        self.clock = "%s 09:%02d:00" % (self.day, self.rng.randrange(60))
        self.name = self.NAMES[seed % 4]
        self.variant = seed // 4
        (self.plan_midnight, self.plan_track_lap, self.plan_track_pause, self.plan_mixed)[seed % 4]()

    def walk(self, kind, seconds):
        if kind == "stand":
            self.segments.append(("stand", 0, seconds))
        else:
            self.segments.append((kind, self.rng.randint(*CADENCES[kind]), seconds))

    def elapsed(self):
        return sum(s[2] for s in self.segments)

    def midnight_at(self, target, on_tick):
        """Midnight at `target` or within the second after it: on a tick (the clock set as the
        script starts) or a part of a second after one (the clock set that far into the run)."""
        self.clock_at = 0.0 if on_tick else at_ms(fraction(self.rng))
        ahead = math.ceil(target - self.clock_at)
        self.midnight = at_ms(self.clock_at + ahead)
        before = datetime.datetime.combine(self.day, datetime.time()) + datetime.timedelta(days=1, seconds=-ahead)
        self.clock = before.strftime("%Y-%m-%d %H:%M:%S")

    def end_at(self, target):
        """The last segment lasts until `target`, the recording's last sample."""
        kind, cadence, _ = self.segments.pop()
        before = sum(round(s[2] * RATE) for s in self.segments)
        self.segments.append((kind, cadence, (round(target * RATE) - before + 1) / RATE))

    def end_in_minute(self, minute):
        """An end a few seconds after `minute` (a 60th tick since the last cut): a short last
        sample, which the part of a second since the last tick stretches by up to half. Every
        other variant ends within a second after a 5-s window closed (every 5th tick since the
        cut, as the minutes), where that part of a second is all there is left to store."""
        if self.variant % 2 == 0:
            return minute + 5 * self.rng.choice([0, 0, 1]) + self.rng.uniform(0.55, 0.95)
        return minute + self.rng.choice([1, 2, 7]) + self.rng.uniform(0.55, 0.95)

    def event(self, instant, kind, *commands):
        self.events.append((at_ms(instant), kind, list(commands)))

    def pause_and_start(self, pause, most):
        again = math.floor(pause) + self.rng.randint(2, most) + fraction(self.rng)
        self.event(pause, "pause", "tap startButton")
        self.event(again, "start", "tap startButton")
        return again

    def plan_midnight(self):
        # Midnight `into` seconds into a minute since the Start: on a tick (never the minute's
        # own), or a part of a second after one.
        into = (1, 0, 2, 10, 5, 20, 30, 0)[self.variant % 8]
        self.midnight_at(math.floor(self.start) + 60 * self.rng.randint(2, 4) + into, self.variant % 2 == 0)
        self.walk("walk", math.ceil(self.midnight) + self.rng.randint(20, 50) - 2)
        self.walk("stand", self.rng.randint(20, 50))
        self.walk("walk", 0)
        minute = math.floor(self.midnight) + 60
        while minute < self.elapsed() + 70:
            minute += 60
        self.end_at(self.end_in_minute(minute))
        self.wait_past_end = self.rng.uniform(1, 40)

    def plan_track_lap(self):
        self.track = True
        self.walk("walk", self.rng.randint(150, 220))
        self.walk("jog", self.rng.randint(60, 100))
        last = self.elapsed()
        self.walk("walk", 0)
        self.gaps.append((self.rng.randint(40, 100), self.rng.choice([12, 20, 35, 45])))
        newlap = last + self.rng.randint(30, 60) + fraction(self.rng)
        self.event(newlap, "newlap", "tap newLapButton", "sheet 0")
        self.end_at(newlap + self.rng.uniform(140, 200))
        self.wait_past_end = self.rng.uniform(1, 40)

    def plan_track_pause(self):
        self.track = True
        self.walk("walk", self.rng.randint(100, 160))
        self.walk("stand", self.rng.randint(35, 70))
        last = self.elapsed()
        self.walk("walk", 0)
        again = self.pause_and_start(last + self.rng.randint(40, 80) + fraction(self.rng), 12)
        self.midnight_at(again + COUNTDOWN + self.rng.randint(120, 200) + 0.5, self.variant % 2 == 1)
        self.end_at(self.midnight + self.rng.uniform(60, 150))

    def plan_mixed(self):
        self.walk("walk", self.rng.randint(100, 150))
        walked = self.elapsed()
        self.walk("jog", self.rng.randint(60, 90))
        self.walk("run", self.rng.randint(40, 70))
        self.walk("stand", self.rng.randint(20, 40))
        last = self.elapsed()
        self.walk("walk", 0)
        pause = min(math.floor(self.start + COUNTDOWN) + self.rng.randint(30, 60), walked - 21) + fraction(self.rng)
        again = self.pause_and_start(pause, 10)
        self.event(again + self.rng.randint(10, 40), "background", "background")
        self.event(last - self.rng.randint(5, 15) + 0.5, "foreground", "foreground")
        newlap = last + self.rng.randint(30, 60) + fraction(self.rng)
        self.event(newlap, "newlap", "tap newLapButton", "sheet 0")
        self.end_at(self.end_in_minute(math.floor(newlap) + 60 * self.rng.randint(2, 3)))

    def script(self, end):
        """The device script, for a recording that ends at `end`."""
        lines = ["# %s (seed %d)" % (self.name, self.seed), "zone UTC"]
        events = [(self.clock_at, "clock", ["clock " + self.clock]),
                  (self.start, "start", ["tap startButton", "tap startButton"])] + self.events
        now = 0.0
        for instant, _, commands in sorted(events, key=lambda e: e[0]):
            if instant > now:
                lines.append("wait %.3f" % (instant - now))
                now = instant
            lines += commands
        if self.wait_past_end is not None:
            lines.append("wait %.3f" % (end + self.wait_past_end - now))
        return "\n".join(lines) + "\n"

    def accel_arguments(self):
        return ["--seed", str(self.seed)] + ["%s:%s:%.4f" % (k, c if k != "stand" else "", s)
                                             for k, c, s in self.segments]

    def gpx_arguments(self):
        arguments = ["--seed", str(self.seed)]
        for at, seconds in self.gaps:
            arguments += ["--gap", "%d:%d" % (at, seconds)]
        return arguments + ["%s:%s:%.4f" % (k, "%.2f" % pace(k, c) if k != "stand" else "", s)
                            for k, c, s in self.segments]


def recording_end(path):
    """The instant of the recording's last sample, when its feed runs out."""
    with open(path, "rb") as f:
        f.seek(-200, os.SEEK_END)
        return float(f.read().decode().strip().splitlines()[-1].split(",")[0])


def delivered_fixes(path, end):
    """The seconds of the track's fixes that the location manager passes on up to `end`: each
    at least FILTER_METRES from the one before."""
    points = []
    for element in ElementTree.parse(path).iter():
        if element.tag.endswith("trkpt"):
            stamp = next(child.text for child in element if child.tag.endswith("time"))
            points.append((datetime.datetime.fromisoformat(stamp.replace("Z", "+00:00")),
                           math.radians(float(element.get("lat"))), math.radians(float(element.get("lon")))))
    delivered, last = [], None
    for stamp, lat, lon in points:
        t = (stamp - points[0][0]).total_seconds()
        if t > end:
            break
        if last is not None:
            a = (math.sin((lat - last[0]) / 2) ** 2
                 + math.cos(lat) * math.cos(last[0]) * math.sin((lon - last[1]) / 2) ** 2)
            if 2 * 6371000 * math.asin(math.sqrt(a)) < FILTER_METRES:
                continue
        delivered.append(t)
        last = (lat, lon)
    return delivered


class Lap:
    """A lap the script makes: its day (0 before midnight) and its pieces, each (begin, end,
    minute grid origins, what ended it, counted from)."""

    def __init__(self, day):
        self.day = day
        self.pieces = []

    def counted(self):
        return sum(end - counted for _, end, _, _, counted in self.pieces)

    def span(self):
        return self.pieces[0][0], self.pieces[-1][1]


def expected_laps(plan, end):
    """The laps the script makes, in order."""
    events = [(plan.start, "start")] + [(t, k) for t, k, _ in plan.events if k in ("pause", "start", "newlap")]
    if plan.midnight is not None and plan.midnight < end:
        events.append((plan.midnight, "midnight"))
    events = sorted(events) + [(end, "end")]

    def origins(t):
        # A cut on a whole tick may come before or after that tick.
        return {math.floor(t)} if t != math.floor(t) else {t, t - 1}

    # Counting runs from launch, without a countdown, until the first tap pauses it: seconds that
    # count in the lap's time and, stood, in no sample. The script's clock starts the day then.
    laps, piece = [Lap(0)], (plan.clock_at, origins(plan.clock_at), plan.clock_at)
    for t, kind in events:
        if kind == "start":
            if piece is not None:
                laps[-1].pieces.append((piece[0], t, piece[1], "pause", piece[2]))
            # The tick after the countdown's end counts the whole second since the one before.
            piece = (t, origins(t), math.floor(t + COUNTDOWN))
        elif piece is not None:
            laps[-1].pieces.append((piece[0], t, piece[1], kind, piece[2]))
            piece = None
            if kind in ("newlap", "midnight"):
                laps.append(Lap(laps[-1].day + (kind == "midnight")))
                piece = (t, origins(t), t)
    return laps


def samples_without_track(lap, walk):
    """Each count a lap's samples can have without a track, with each sample's seconds."""
    counts = {}
    combinations = [[]]
    for begin, end, origins, ending, _ in lap.pieces:
        combinations = [c + [(begin, end, o, ending)] for c in combinations for o in sorted(origins)]
    for combination in combinations:
        here = []
        for begin, end, origin, ending in combination:
            last, grid = begin, origin + 60
            while grid < end - EPSILON:
                here.append((last, grid))
                last, grid = grid, grid + 60
            # A pause stores its part-minute only when that holds a step; the other cuts always.
            if end - last > EPSILON and (ending != "pause" or walk.moving(last, end)):
                here.append((last, end))
        counts.setdefault(len(here), here)
    return counts


def lap_steps(lap):
    return lap["stepsWalk"] + lap["stepsJog"] + lap["stepsRun"]


def lap_time(lap):
    return lap["timeWalk"] + lap["timeJog"] + lap["timeRun"] + lap["timeStand"]


def describe(lap, want):
    return "%d steps, %d s (counted %s); steps %s; km/h %s; Cal %s" % (
        lap_steps(lap), lap_time(lap), ", ".join("%.3f-%.3f" % (c, e) for _, e, _, _, c in want.pieces),
        [round(s, 1) for s in lap["steps"]], [round(s, 2) for s in lap["speeds-fixed"]],
        [round(c, 2) for c in lap["calories"]])


def check_lap(lap, want, walk, track, intervals, legs):
    """What in a stored lap breaks the rule, against the lap the script made."""
    steps, speeds, calories = lap["steps"], lap["speeds-fixed"], lap["calories"]
    lengths = {key: len(lap[key] or []) for key in ("steps", "speeds-fixed", "calories", "altitudes", "hAccuracies",
                                                    "vAccuracies", "heartrates")}
    if len(set(lengths.values())) != 1:
        return ["series of different lengths: %s" % lengths]
    failures = []
    total, counted = lap_steps(lap), want.counted()
    # Stored in whole seconds, cut off.
    if lap_time(lap) not in (math.floor(counted - EPSILON), math.floor(counted + EPSILON)):
        failures.append("time %d s, counted %.3f s" % (lap_time(lap), counted))
    begin, end = want.span()
    windows = None
    if not track:
        counts = samples_without_track(want, walk)
        windows = counts.get(len(steps))
        if windows is None:
            failures.append("%d samples, its time and cuts give %s" % (len(steps), "; ".join(
                "%d: %s" % (n, ", ".join("%.3f-%.3f" % w for w in seconds)) for n, seconds in sorted(counts.items()))))
        if abs(sum(steps) - total) > 0.5:
            failures.append("the step series adds up to %g, the lap holds %d" % (sum(steps), total))
    else:
        # Each piece with a step: the part before the first fix, a minute at the first fix after
        # 59 ticks (not before 59 s, not after 60 s and the fixes' spacing), its last part; each
        # time location is lost and comes back, two parts more.
        low = high = 0
        for piece_begin, piece_end, _, ending, _ in want.pieces:
            if ending != "pause" or walk.moving(piece_begin, piece_end):
                low += 1 + math.floor(max(piece_end - piece_begin - SYNC_LOST_SECONDS, 0) / (60 + legs))
                high += 2 + math.ceil((piece_end - piece_begin) / 59)
        high += 2 * sum(1 for i in intervals if i > SYNC_LOST_SECONDS)
        if not low <= len(steps) <= high:
            failures.append("%d samples, its time and cuts give %d to %d" % (len(steps), low, high))
        moved = total - sum(steps)
        most = sum(steps) * legs / 60 + len(steps)
        least = -(sum(steps) / 59 + len(steps))
        if not least <= moved <= most:
            failures.append("the step series adds up to %g, the lap holds %d: %g moved where normalising whole "
                            "minutes moves %.1f to %.1f (fixes up to %.0f s apart)"
                            % (sum(steps), total, moved, least, most, legs - 1))
    for index, (n, kmh, cal) in enumerate(zip(steps, speeds, calories)):
        if windows:
            t0, t1 = windows[index]
        elif index == len(steps) - 1:
            t0, t1 = end - 60 - (legs if track else 0), end
        else:
            t0, t1 = begin, end
        # Without a track each sample's seconds are known: its steps' metres over them.
        seconds = t1 - t0 if windows else None
        # The engine divides no distance by less than 0.0002 h: a sample that short (a cut a
        # moment after a minute's tick) keeps its steps and calories at 0 km/h. Its seconds are
        # known without a track; with one, it holds a few steps at most.
        too_short = seconds < SHORTEST_SECONDS + EPSILON if seconds is not None else n <= 3
        if n > 0 and (cal <= 0 or (kmh <= 0 and not too_short)):
            failures.append("sample %d of %d holds %g steps at %.2f km/h with %.2f Cal" % (
                index + 1, len(steps), n, kmh, cal))
        cap = walk.fastest(t0 - 6, t1 + 1, n, seconds) or walk.fastest(begin, end, n, seconds)
        if kmh > cap * (1 + ROUNDING):
            failures.append("sample %d of %d holds %g steps at %.2f km/h, as many steps walked in %.1f-%.1f s at "
                            "most %.2f" % (index + 1, len(steps), n, kmh, t0, t1, cap))
    return failures


def check_midnight(plan, lap, want, walk, legs):
    """The old day's last sample against the walker's pace at midnight."""
    gait = walk.one_gait(plan.midnight - 60 - (legs if plan.track else 0) - 6, plan.midnight)
    if not gait or not lap["steps"]:
        return []
    speed, steps = lap["speeds-fixed"][-1], lap["steps"][-1]
    windows = None if plan.track else samples_without_track(want, walk).get(len(lap["steps"]))
    if windows:
        # Its seconds are known: from the old day's last 60th tick to midnight.
        seconds = windows[-1][1] - windows[-1][0]
        if seconds < SHORTEST_SECONDS + EPSILON and speed == 0 and lap["calories"][-1] > 0:
            return []  # too short to divide by: see check_lap
        low, high = steps * STRIDES[gait[0]] / seconds * 3.6, fastest(*gait, steps, seconds)
    else:
        # N steps span less than N + 1 of their periods; the last, heard after midnight, may be
        # in the new day's first sample.
        low, high = pace(*gait) * max(steps - 1, 0) / (steps + 1), fastest(*gait, steps)
    if low * (1 - ROUNDING) <= speed <= high * (1 + ROUNDING):
        return []
    return ["midnight at %.3f s: the old day's last sample holds %g steps at %.2f km/h, the walker's pace %.2f km/h "
            "(%.2f to %.2f for as many steps)" % (plan.midnight, steps, speed, pace(*gait), low, high)]


def check_run(plan, args, work):
    """Runs the plan; its failures and a line on each lap."""
    tools = os.path.join(args.build, "platform/device/tools")
    accel = os.path.join(work, "walk.csv")
    subprocess.run([os.path.join(tools, "zirezudiz-accelgen"), "--out", accel] + plan.accel_arguments(),
                   check=True, stdout=subprocess.DEVNULL)
    end = recording_end(accel)
    walk = Walk(plan.segments)
    command = [os.path.join(args.build, "engine/run/zirezudiz"), "--accel", accel]
    fixes = []
    if plan.track:
        gpx = os.path.join(work, "track.gpx")
        subprocess.run([os.path.join(tools, "zirezudiz-gpxgen"), "--out", gpx] + plan.gpx_arguments(),
                       check=True, stdout=subprocess.DEVNULL)
        command += ["--gpx", gpx]
        fixes = delivered_fixes(gpx, end)
    script = os.path.join(work, "walk.script")
    with open(script, "w") as f:
        f.write(plan.script(end))
    home = os.path.join(work, "home")
    os.makedirs(home)
    command += ["--home", home, "--script", script, "--resources", resources_for(work, args.source, {}, args.closed)]
    run = subprocess.run(command, cwd=work, env=dict(os.environ, TZ="UTC"), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, errors="replace", timeout=args.timeout)
    if args.sanitizer and SANITIZER_REPORT.search(run.stderr):
        return ["sanitizer report:\n" + run.stderr[-20000:]], []
    if run.returncode != 0:
        return ["exit status %d:\n%s" % (run.returncode, run.stderr[-6000:])], []

    stored = [(day, lap) for day, laps in sorted(stored_laps(home).items()) for lap in laps
              if lap["steps"] or lap_time(lap)]
    expected = expected_laps(plan, end)
    days = sorted({day for day, _ in stored})
    if [days.index(day) for day, _ in stored] != [lap.day for lap in expected]:
        return ["%d laps stored (%s), %d expected on %d day(s)" % (
            len(stored), ", ".join("%s: %d steps" % (day, lap_steps(lap)) for day, lap in stored), len(expected),
            expected[-1].day + 1)], []
    # While synced, fixes at most this far apart: a whole synced minute spans at most 60 s and that.
    intervals = [b - a for a, b in zip(fixes, fixes[1:])]
    legs = max([i for i in intervals if i <= SYNC_LOST_SECONDS] or [0.0]) + 1
    failures, lines = [], []
    for number, ((day, lap), want) in enumerate(zip(stored, expected), 1):
        lines.append("lap %d (%s): %s" % (number, day, describe(lap, want)))
        failures += ["lap %d (%s): %s" % (number, day, failure)
                     for failure in check_lap(lap, want, walk, plan.track, intervals, legs)]
    if plan.midnight is not None and plan.midnight < end:
        old_day = [(lap, want) for (_, lap), want in zip(stored, expected) if want.day == 0]
        failures += check_midnight(plan, *old_day[-1], walk, legs)
    if plan.track:
        lines.append("fixes passed on up to %.0f s apart while synced" % (legs - 1))
    return failures, lines


def main():
    parser = argparse.ArgumentParser(usage=__doc__.split("\n\n")[1].strip())
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--seed", type=int, default=1, help="the first seed (default 1)")
    parser.add_argument("--runs", type=int, default=10, help="how many seeds from the first (default 10)")
    parser.add_argument("--sanitizer", action="store_true")
    parser.add_argument("--keep", help="keep each run's files (recordings, script, home) in DIR/seed-N")
    parser.add_argument("--verbose", action="store_true", help="print every lap")
    parser.add_argument("--timeout", type=int, default=600)
    args = parser.parse_args()
    args.build, args.source = os.path.abspath(args.build), os.path.abspath(args.source)
    held = closed_port()
    args.closed = held.getsockname()[1]
    failed = []
    for seed in range(args.seed, args.seed + args.runs):
        plan = Plan(seed)
        started = time.monotonic()
        print("seed %d: %s" % (seed, plan.name), flush=True)
        if args.keep:
            work = os.path.join(os.path.abspath(args.keep), "seed-%d" % seed)
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
        else:
            work = tempfile.mkdtemp(prefix="zz-minutes-")
        try:
            failures, lines = check_run(plan, args, work)
        except subprocess.TimeoutExpired:
            failures, lines = ["did not end within %d s" % args.timeout], []
        finally:
            if not args.keep:
                shutil.rmtree(work, ignore_errors=True)
        print("  %s in %.1f s" % ("FAILED" if failures else "ok", time.monotonic() - started), flush=True)
        for line in failures + (lines if failures or args.verbose else []):
            print("  " + line, flush=True)
        if failures:
            failed.append(seed)
            print("  again, with its files kept: %s --build %s --source %s --seed %d --runs 1 --keep DIR%s" % (
                os.path.abspath(__file__), args.build, args.source, seed, " --sanitizer" if args.sanitizer else ""),
                flush=True)
    print("%d passed, %d failed%s" % (args.runs - len(failed), len(failed),
                                      " (seeds %s)" % " ".join(map(str, failed)) if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
