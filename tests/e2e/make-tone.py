#!/usr/bin/env python3
"""Writes a test sound for the end-to-end tests: a stereo 16-bit PCM WAV of a tone (220 Hz
unless HZ says otherwise) with a soft attack on every beat, so a loop of it is heard wherever
it is cut.

    make-tone.py FILE [SECONDS] [RATE] [HZ]
"""
import math
import struct
import sys
import wave


def main() -> int:
    path = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 4.0
    rate = int(sys.argv[3]) if len(sys.argv) > 3 else 48000
    hz = float(sys.argv[4]) if len(sys.argv) > 4 else 220.0
    frames = int(seconds * rate)
    beat = rate // 2  # 120 BPM
    out = bytearray()
    for i in range(frames):
        pulse = 0.6 + 0.4 * math.exp(-(i % beat) / (0.1 * rate))
        v = int(0.5 * pulse * 32767 * math.sin(2 * math.pi * hz * i / rate))
        out += struct.pack("<hh", v, v)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
