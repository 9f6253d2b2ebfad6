#!/usr/bin/env python3
"""Writes N bytes of the same typical text the engine benchmark encodes (ASCII prose)."""
import sys

SAMPLE = ("The quick brown fox jumps over the lazy dog, 1234567890 times. "
          "Pack my box with five dozen liquor jugs! Sphinx of black quartz, judge my vow. ")
size = int(sys.argv[1]) if len(sys.argv) > 1 else 1 << 20
text = (SAMPLE * (size // len(SAMPLE) + 1))[:size]
sys.stdout.write(text)
