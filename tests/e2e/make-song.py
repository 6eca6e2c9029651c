#!/usr/bin/env python3
"""Writes a test song for the end-to-end tests of decks: a stereo 16-bit PCM WAV at 48 kHz of
HZ tone bursts, 60 ms long, one on every beat at BPM (the first at 0 s), so each beat of the
song is heard, and seen by the onset finder, wherever a deck plays it.

With --cache FOLDER it also puts the song into a track cache folder ("Tracks" in the support
folder) as the analysis pass would leave it: the song's content key (64-bit FNV-1a over the
whole file, or over three 64 KiB windows of a larger one, then "-" and the size), an
"index.tsv" line with its length, size and modification time in milliseconds, and the
analysis document "<key>.json" of kind "jorv-track" with the tempo, its first downbeat at
0 s, one bar reading per bar and hot cues at bars 0, 8 and 16. Prints the key.

    make-song.py FILE SECONDS BPM HZ [--cache FOLDER]
"""
import json
import math
import os
import struct
import sys
import wave

RATE = 48000


def write_song(path: str, seconds: float, bpm: float, hz: float) -> None:
    frames = int(seconds * RATE)
    beat = 60.0 / bpm * RATE
    burst = int(0.06 * RATE)
    out = bytearray(frames * 4)
    k = 0
    while True:
        start = int(round(k * beat))
        if start >= frames:
            break
        for i in range(min(burst, frames - start)):
            env = min(1.0, i / 48.0) * min(1.0, (burst - i) / 480.0)
            v = int(0.5 * env * 32767 * math.sin(2 * math.pi * hz * i / RATE))
            struct.pack_into("<hh", out, 4 * (start + i), v, v)
        k += 1
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(out))


def content_key(path: str) -> str:
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        data = f.read()
    if size > 196608:
        windows = [data[0:65536], data[size // 2 - 32768:size // 2 + 32768], data[size - 65536:size]]
    else:
        windows = [data]
    h = 14695981039346656037
    for window in windows:
        for byte in window:
            h ^= byte
            h = (h * 1099511628211) % (1 << 64)
    return "%016x-%d" % (h, size)


def number(x: float) -> str:
    text = ("%.6f" % x).rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def cache(path: str, seconds: float, bpm: float, folder: str) -> str:
    os.makedirs(folder, exist_ok=True)
    key = content_key(path)
    st = os.stat(path)
    modified = st.st_mtime_ns // 1_000_000
    with open(os.path.join(folder, "index.tsv"), "a", encoding="utf-8", newline="") as f:
        f.write("%s\t%d\t%d\t%s\t%s\r\n" % (number(seconds), st.st_size, modified, key, os.path.abspath(path)))
    bar = 240.0 / bpm
    bars = int(seconds / bar)
    readings = [[round(i * bar, 6), -20, -20, -20, -14, 4, 4, 4] + [1.0 / 12] * 12 for i in range(bars)]
    cues = [[b, round(b * bar, 6), 8, 0, -1, 1] for b in (0, 8, 16) if b < bars]
    doc = {"kind": "jorv-track", "v": 2, "seconds": seconds, "sampleRate": RATE, "bpm": bpm, "bpmFitted": bpm,
           "bpmSnapped": True, "firstDownbeatSec": 0, "musicStartSec": 0, "firstBar": 0, "phraseBar": 0,
           "tempoConfidence": 0.9, "octaveMargin": 0.5, "downbeatConfidence": 0.9, "key": [9, 1, 0.8],
           "bars": readings, "parts": [[0, bars, 0, 1, 0]], "cues": cues}
    with open(os.path.join(folder, key + ".json"), "w", encoding="utf-8") as f:
        f.write(json.dumps(doc, separators=(",", ":")))
    return key


def main() -> int:
    args = sys.argv[1:]
    folder = None
    if "--cache" in args:
        i = args.index("--cache")
        folder = args[i + 1]
        del args[i:i + 2]
    path, seconds, bpm, hz = args[0], float(args[1]), float(args[2]), float(args[3])
    write_song(path, seconds, bpm, hz)
    if folder is not None:
        print(cache(path, seconds, bpm, folder))
    return 0


if __name__ == "__main__":
    sys.exit(main())
