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


# A fourth tune as FLAC, with its tags in a Vorbis comment block and a PNG front cover in a
# PICTURE block, as tagging tools embed artwork. The audio frames are stored verbatim (FLAC's
# uncompressed subframes), which every FLAC reader plays.
FLAC_TUNE = ("04-stretch.flac", "Stretch", "Zirezudiz Samples", "Cool-down Set",
             [(262, .5), (330, .5), (392, .5), (523, 1.0), (392, .5), (262, 1.0)])
BLOCK = 4096


def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def png(width, height):
    import zlib
    rows = b""
    for y in range(height):
        rows += b"\0"
        for x in range(width):
            inside = (x - width / 2) ** 2 + (y - height / 2) ** 2 < (width / 3) ** 2
            rows += bytes((250, 200, 60) if inside else (20, 60 + y, 120 + x // 2))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def metadata_block(kind, body, last=False):
    return bytes((kind | (0x80 if last else 0),)) + struct.pack(">I", len(body))[1:] + body


def flac(path, title, artist, album, notes):
    pcm = samples(notes)
    info = struct.pack(">HH", BLOCK, BLOCK) + b"\0" * 6
    info += ((RATE << 44) | (0 << 41) | (15 << 36) | len(pcm)).to_bytes(8, "big") + b"\0" * 16
    comments = [f"{k}={v}".encode("utf-8") for k, v in (("TITLE", title), ("ARTIST", artist), ("ALBUM", album))]
    vendor = b"make-music.py"
    tags = struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", len(comments))
    tags += b"".join(struct.pack("<I", len(c)) + c for c in comments)
    picture_data = png(96, 96)
    mime, description = b"image/png", b"cover"
    picture = struct.pack(">II", 3, len(mime)) + mime + struct.pack(">I", len(description)) + description
    picture += struct.pack(">IIIII", 96, 96, 24, 0, len(picture_data)) + picture_data
    out = b"fLaC" + metadata_block(0, info) + metadata_block(4, tags) + metadata_block(6, picture, last=True)
    for number, start in enumerate(range(0, len(pcm), BLOCK)):
        block = pcm[start:start + BLOCK]
        header = b"\xff\xf8\x70\x08" + bytes((number,)) + struct.pack(">H", len(block) - 1)
        frame = header + bytes((crc8(header),)) + b"\x02" + struct.pack(">%dh" % len(block), *block)
        out += frame + struct.pack(">H", crc16(frame))
    with open(path, "wb") as f:
        f.write(out)


flac(os.path.join(HERE, FLAC_TUNE[0]), *FLAC_TUNE[1:])
