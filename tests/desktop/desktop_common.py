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


def screen(display, window=None):
    """The root window of an X display, or one of its windows, as
    (width, height, pixel(x, y) -> (r, g, b))."""
    which = ["-id", str(window)] if window else ["-root"]
    data = subprocess.run(["xwd", *which, "-silent", "-display", display], check=True,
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


def locate(picture, screen_area, run_at, length=400):
    """Where a window's picture (width, height, pixel) stands on a screen (width, height,
    pixel): the picture's topmost run of length pixels of the colour at run_at, matched against
    such runs on the screen and checked at points spread over the whole picture."""
    width, height, own = picture
    screen_width, screen_height, now = screen_area
    colour = own(*run_at)
    length = min(length, width - 2)

    def runs(pixel, w, h):
        for y in range(h):
            run = 0
            for x in range(w):
                run = run + 1 if pixel(x, y) == colour else 0
                if run == length:
                    yield x - run + 1, y

    inside = next(runs(own, width, height), None)
    if inside is None:
        return None
    samples = [(x, y) for y in range(1, height - 1, max(1, height // 10))
               for x in range(1, width - 1, max(1, width // 12))]
    for found in runs(now, screen_width, screen_height):
        left, top = found[0] - inside[0], found[1] - inside[1]
        if left < 0 or top < 0 or left + width > screen_width or top + height > screen_height:
            continue
        # A blinking caret or a focus frame may differ between the two pictures.
        matching = sum(now(left + x, top + y) == own(x, y) for x, y in samples)
        if matching >= 0.9 * len(samples):
            return left, top
    return None


def area_of(box):
    return (box[2] - box[0] + 1) * (box[3] - box[1] + 1)


def xdotool(display, *args, timeout=20):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True,
                          timeout=timeout, env=env).stdout
