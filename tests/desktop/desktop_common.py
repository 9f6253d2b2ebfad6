"""Helpers the desktop tests share: bounded waits, reading the screen of an X server, and
finding the program's window on it."""
import os
import struct
import subprocess
import time


def wait_for(condition, timeout, step=0.1):
    """Polls condition until it returns something true, at most timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            return value
        time.sleep(step)


def screen(display):
    """The root window of an X display as (width, height, pixel(x, y) -> (r, g, b))."""
    data = subprocess.run(["xwd", "-root", "-silent", "-display", display], check=True,
                          capture_output=True, timeout=20).stdout
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    bits_per_pixel, bytes_per_line, ncolors = fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        raise RuntimeError(f"unexpected xwd depth {bits_per_pixel}")
    pixels = data[header_size + 12 * ncolors:]

    def pixel(x, y):
        offset = y * bytes_per_line + 4 * x
        b, g, r = pixels[offset], pixels[offset + 1], pixels[offset + 2]
        return r, g, b

    return width, height, pixel


def boxes(differs, area, step=2):
    """Bounding boxes (left, top, right, bottom) of the connected areas, within area (width,
    height from the top left corner), where differs(x, y) holds: found on a coarse grid, then
    refined to the pixel."""
    width, height = area
    marked = {(x, y) for y in range(0, height, step) for x in range(0, width, step)
              if differs(x, y)}
    found, seen = [], set()
    for start in sorted(marked, key=lambda p: (p[1], p[0])):
        if start in seen:
            continue
        stack, box = [start], [start[0], start[1], start[0], start[1]]
        seen.add(start)
        while stack:
            x, y = stack.pop()
            box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
            for n in ((x + step, y), (x - step, y), (x, y + step), (x, y - step)):
                if n in marked and n not in seen:
                    seen.add(n)
                    stack.append(n)
        left, top, right, bottom = box
        while left > 0 and differs(left - 1, (top + bottom) // 2):
            left -= 1
        while top > 0 and differs((left + right) // 2, top - 1):
            top -= 1
        while right + 1 < width and differs(right + 1, (top + bottom) // 2):
            right += 1
        while bottom + 1 < height and differs((left + right) // 2, bottom + 1):
            bottom += 1
        found.append((left, top, right, bottom))
    return found


def area_of(box):
    return (box[2] - box[0] + 1) * (box[3] - box[1] + 1)


def xdotool(display, *args, timeout=20):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True,
                          timeout=timeout, env=env).stdout
