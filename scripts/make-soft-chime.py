#!/usr/bin/env python3
"""Writes the alert chime, VelquinApp/Resources/soft-chime.wav: two soft bell tones, 16-bit mono PCM.

Run it again only to change the sound; the build uses the committed file.
"""
import math
import pathlib
import struct
import sys
import wave

RATE = 44100
SECONDS = 0.7
# A fifth apart, each with one quiet overtone; the second tone starts a little later.
TONES = [(880.0, 0.0), (1318.5, 0.09)]
PEAK = 0.32


def sample(t):
    value = 0.0
    for frequency, start in TONES:
        local = t - start
        if local < 0:
            continue
        attack = min(1.0, local / 0.008)
        decay = math.exp(-local * 6.0)
        value += attack * decay * (math.sin(2 * math.pi * frequency * local)
                                   + 0.25 * math.sin(2 * math.pi * 2 * frequency * local))
    # A short fade at the very end keeps the last sample at silence.
    fade = min(1.0, (SECONDS - t) / 0.02)
    return value * fade


def main():
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else (
        pathlib.Path(__file__).resolve().parent.parent / "VelquinApp" / "Resources" / "soft-chime.wav")
    raw = [sample(n / RATE) for n in range(int(RATE * SECONDS))]
    scale = PEAK / max(abs(v) for v in raw)
    frames = b"".join(struct.pack("<h", int(round(v * scale * 32767))) for v in raw)
    with wave.open(str(target), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


if __name__ == "__main__":
    main()
