#!/usr/bin/env python3
"""Writes the sample music library: three short tunes as 16-bit mono WAV files whose title and
artist are in a LIST/INFO chunk, as tagging tools write them. Run from anywhere; the files land
beside this script. The tunes are plain sine notes with a short fade, so the files stay small."""

import math
import os
import struct

RATE = 11025
HERE = os.path.dirname(os.path.abspath(__file__))

# name, title, artist, notes as (frequency in Hz, seconds)
TUNES = [
    ("01-morning-walk.wav", "Morning Walk", "Zirezudiz Samples",
     [(392, .4), (440, .4), (494, .4), (523, .8), (494, .4), (440, .4), (392, .8)]),
    ("02-steady-jog.wav", "Steady Jog", "Zirezudiz Samples",
     [(330, .3), (392, .3), (330, .3), (392, .3), (440, .6), (392, .3), (330, .3), (294, .6)]),
    ("03-cool-down.wav", "Cool Down", "Zirezudiz Samples",
     [(523, .6), (440, .6), (392, .6), (330, .6), (262, 1.2)]),
]


def samples(notes):
    out = []
    for frequency, seconds in notes:
        count = int(RATE * seconds)
        fade = int(RATE * 0.02)
        for i in range(count):
            level = min(1.0, i / fade, (count - i) / fade)
            out.append(int(9000 * level * math.sin(2 * math.pi * frequency * i / RATE)))
    return out


def info_chunk(title, artist):
    body = b"INFO"
    for key, text in ((b"INAM", title), (b"IART", artist)):
        data = text.encode("utf-8") + b"\0"
        if len(data) % 2:
            data += b"\0"
        body += key + struct.pack("<I", len(data)) + data
    return b"LIST" + struct.pack("<I", len(body)) + body


def wav(path, title, artist, notes):
    pcm = struct.pack("<%dh" % len(s := samples(notes)), *s)
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    data = b"data" + struct.pack("<I", len(pcm)) + pcm
    chunks = fmt + data + info_chunk(title, artist)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks)


for name, title, artist, notes in TUNES:
    wav(os.path.join(HERE, name), title, artist, notes)
