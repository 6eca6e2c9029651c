#!/usr/bin/env python3
"""Writes a generated sample pack for the samples browser's end-to-end run: a few hundred
short mono 16-bit WAVs in nested folders, named the way packs name their files, and a few
long ones (so that arrowing through auditions would pile up decodes if each ran on its own).

    make-pack.py FOLDER [LONG_SECONDS]

The bass loops are 660 Hz tones pulsing on every beat at 124 BPM: the one dragged onto a strip
is found in the master recording by that frequency.
"""
import array
import math
import os
import random
import sys
import wave

RATE = 48000


def write(path, samples):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(array.array("h", samples).tobytes())


def tone(seconds, hz, decay=None, beat=None):
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        env = 1.0
        if decay is not None:
            env = math.exp(-i / (decay * RATE))
        if beat is not None:
            env = 0.6 + 0.4 * math.exp(-(i % beat) / (0.05 * RATE))
        out.append(int(0.5 * env * 32767 * math.sin(2 * math.pi * hz * i / RATE)))
    return out


def noise(seconds, seed):
    rnd = random.Random(seed)
    n = int(seconds * RATE)
    return [int(0.4 * 32767 * rnd.uniform(-1, 1) * math.exp(-i / (0.03 * RATE))) for i in range(n)]


def main():
    root = sys.argv[1]
    long_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 90.0
    beat = int(RATE * 60 / 124)
    kick = tone(0.25, 60, decay=0.08)
    bass = tone(4 * 60 / 124 * 2, 660, beat=beat)  # two bars
    chord = tone(4 * 60 / 124 * 2, 330, beat=beat)
    count = 0
    for k in range(60):
        write(f"{root}/Drums/Kicks/Kick {k + 1:02d}.wav", kick)
        count += 1
    for k in range(60):
        write(f"{root}/Drums/Hats/Closed/Hat {k + 1:02d}.wav", noise(0.1, k))
        count += 1
    for k in range(60):
        write(f"{root}/Bass/Loops/Bass Loop {k + 1:02d} 124 Am.wav", bass)
        count += 1
    for k in range(60):
        write(f"{root}/Keys/Chords/Chord Loop {k + 1:02d} 124 C.wav", chord)
        count += 1
    for k in range(60):
        write(f"{root}/FX/Hits/Impact {k + 1:02d}.wav", noise(0.5, 100 + k))
        count += 1
    long = tone(long_seconds, 110)
    for k in range(6):
        write(f"{root}/FX/Long/Drone {k + 1:02d}.wav", long)
        count += 1
    print(count, "files in", root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
