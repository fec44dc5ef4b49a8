#!/usr/bin/python3
"""Draws the launcher's images: KLSplashAnimated.gif, red_loader.gif and korvel.ico, and
the two pictures again at twice the size for high display scales
(KLSplashAnimated.scale-200.gif, red_loader.scale-200.gif).

Everything is drawn from the shapes below, in the 1x picture's coordinates, at each scale,
so both sizes show the same art and a run gives the same bytes every time.
Needs Debian's python3-pil and gifsicle. Run it from anywhere; it writes next to itself:
    /usr/bin/python3 resources/make_images.py
"""

import functools
import math
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # supersampling factor: shapes are drawn this much larger, then box-filtered down
SCALES = {1: "", 2: ".scale-200"}  # each picture's scales and the suffix of their file names

# ---------------------------------------------------------------- splash layout
WIDTH, HEIGHT = 450, 569
FRAMES = 40
FIRST_DELAY, OTHER_DELAY = 50, 3  # hundredths of a second
EMBLEM_CENTRE, EMBLEM_RADIUS, RING_WIDTH = (225, 150), 66, 7
BASELINE, CAP_HEIGHT, X_HEIGHT, STROKE, LETTER_GAP = 300, 52, 38, 8, 10
ACCENT_Y, ACCENT_HALF = 326, 70
GLOW_CENTRE, GLOW_RADIUS = (225, 165), 235
BG_TOP, BG_BOTTOM = (16, 34, 78), (5, 10, 26)
GLOW_COLOUR = (24, 56, 104)
TRACK, RING, RING_TIP = (34, 62, 114), (88, 178, 255), (205, 236, 255)
DIM, LIT, SHINE = (50, 76, 126), (240, 246, 255), (160, 222, 255)

# The status band (text, loader, progress bar), the copyright lines and the corner
# under the close "X" carry white and red text: nothing is drawn there but the plain
# dark background.
QUIET = [(0, 360, WIDTH, 420), (0, 490, WIDTH, 530), (420, 0, WIDTH, 25)]


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def clamp01(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v


class Pen:
    """Draws in 1x coordinates on a canvas that is `scale` times larger."""

    def __init__(self, draw, scale=SS):
        self.draw, self.scale = draw, scale

    def stroke(self, points, width):
        """A polyline with round caps and joins."""
        s = self.scale
        big = [(x * s, y * s) for x, y in points]
        self.draw.line(big, fill=255, width=round(width * s), joint="curve")
        r = width * s / 2
        for x, y in big:
            self.draw.ellipse((x - r, y - r, x + r, y + r), fill=255)

    def arc(self, centre, radius, start, end, width, caps=True):
        """An arc whose stroke is centred on the given radius; angles clockwise from 3 o'clock."""
        cx, cy = centre
        outer, s = radius + width / 2, self.scale
        box = ((cx - outer) * s, (cy - outer) * s, (cx + outer) * s, (cy + outer) * s)
        self.draw.arc(box, start, end, fill=255, width=round(width * s))
        if caps:
            for angle in (start, end):
                a = math.radians(angle)
                self.stroke([(cx + radius * math.cos(a), cy + radius * math.sin(a))], width)


def file_name(name, scale):
    stem, ext = os.path.splitext(name)
    return stem + SCALES[scale] + ext


def mask(paint, scale=1):
    """Runs paint(pen) on a supersampled canvas and returns the antialiased mask at the scale."""
    big = Image.new("L", (WIDTH * scale * SS, HEIGHT * scale * SS), 0)
    paint(Pen(ImageDraw.Draw(big), SS * scale))
    return big.reduce(SS)


def emblem_k(pen, x, y, size, width):
    """The "K" of the emblem, in a size × size box at x, y."""
    p = lambda u, v: (x + u * size, y + v * size)
    pen.stroke([p(0.30, 0.22), p(0.30, 0.78)], width)
    pen.stroke([p(0.34, 0.58), p(0.70, 0.22)], width)
    pen.stroke([p(0.47, 0.45), p(0.72, 0.78)], width)


def wordmark(pen, left):
    """Draws "Korvel" from the given left edge; returns the right edge."""
    w, h, cap, base = STROKE, X_HEIGHT, CAP_HEIGHT, BASELINE
    half = w / 2
    x = left
    # K
    pen.stroke([(x + half, base - cap + half), (x + half, base - half)], w)
    pen.stroke([(x + half + 1, base - cap * 0.38), (x + 32, base - cap + half)], w)
    pen.stroke([(x + 14, base - cap * 0.55), (x + 33, base - half)], w)
    x += 33 + half + LETTER_GAP
    # o
    r = h / 2 - half
    pen.arc((x + h / 2, base - h / 2), r, 0, 360, w, caps=False)
    x += h + LETTER_GAP
    # r
    pen.stroke([(x + half, base - h + half), (x + half, base - half)], w)
    pen.arc((x + half + 15, base - h + half + 15), 15, 180, 300, w)
    x += half + 15 + 15 * math.cos(math.radians(300)) + half + LETTER_GAP - 2
    # v
    pen.stroke([(x + half, base - h + half), (x + 17, base - half), (x + 34 - half, base - h + half)], w)
    x += 34 + LETTER_GAP
    # e
    cx, cy = x + h / 2, base - h / 2
    pen.arc((cx, cy), r, 40, 360, w, caps=False)
    pen.stroke([(cx - r, cy), (cx + r, cy)], w)
    pen.stroke([(cx + r * math.cos(math.radians(40)), cy + r * math.sin(math.radians(40)))], w)
    x += h + LETTER_GAP
    # l
    pen.stroke([(x + half, base - cap - 4 + half), (x + half, base - half)], w)
    return x + w


def wordmark_extent():
    probe = Image.new("L", (1, 1))
    right = wordmark(Pen(ImageDraw.Draw(probe)), 0)
    left = (WIDTH - right) / 2
    return left, left + right


def at_scale(v, scale):
    """The 1x coordinate of the centre of pixel v at the scale (v itself at 1x)."""
    return v if scale == 1 else (v + 0.5) / scale - 0.5


@functools.lru_cache(maxsize=2)
def background(scale=1):
    """The dark gradient with a soft glow behind the emblem (callers never modify it)."""
    gx, gy = GLOW_CENTRE
    pixels = []
    for py in range(HEIGHT * scale):
        y = at_scale(py, scale)
        row = mix(BG_TOP, BG_BOTTOM, clamp01(y / (HEIGHT - 1)))
        for px in range(WIDTH * scale):
            d = math.hypot(at_scale(px, scale) - gx, y - gy) / GLOW_RADIUS
            g = (1 - d) ** 2 if d < 1 else 0.0
            pixels.append(tuple(min(255, round(c + k * g)) for c, k in zip(row, GLOW_COLOUR)))
    image = Image.new("RGB", (WIDTH * scale, HEIGHT * scale))
    image.putdata(pixels)
    return image


def paint(base, colour, alpha_mask, strength=1.0):
    if strength < 1.0:
        alpha_mask = alpha_mask.point(lambda v: round(v * strength))
    return Image.composite(Image.new("RGB", base.size, colour), base, alpha_mask)


def field(box, value, mode="L", scale=1):
    """A full-size image that is value(x, y) inside box (pixel centres, 1x coordinates) and 0
    outside."""
    width, height = WIDTH * scale, HEIGHT * scale
    left, top, right, bottom = (round(v * scale) for v in box)
    left, top, right, bottom = max(left, 0), max(top, 0), min(right, width), min(bottom, height)
    image = Image.new(mode, (width, height), 0)
    if left < right and top < bottom:
        patch = Image.new(mode, (right - left, bottom - top))
        patch.putdata([value((x + 0.5) / scale, (y + 0.5) / scale)
                       for y in range(top, bottom) for x in range(left, right)])
        image.paste(patch, (left, top))
    return image


def splash_frames(scale=1):
    word_left, word_right = wordmark_extent()
    ex, ey = EMBLEM_CENTRE
    k_size = 88
    static = background(scale)
    static = paint(static, TRACK, mask(lambda pen: pen.arc(EMBLEM_CENTRE, EMBLEM_RADIUS, 0, 360, RING_WIDTH, caps=False), scale))
    k_mask = mask(lambda pen: emblem_k(pen, ex - k_size / 2 + 4, ey - k_size / 2, k_size, 11), scale)
    word_mask = mask(lambda pen: wordmark(pen, word_left), scale)
    word_box = (word_left - 2, BASELINE - CAP_HEIGHT - 6, word_right + 2, BASELINE + 2)
    glow_top, glow_bottom = BASELINE - CAP_HEIGHT - 34, BASELINE + 26
    mid = (glow_top + glow_bottom) / 2
    slant = 0.35  # the light bar leans right, like a reflection on glass

    frames = []
    for i in range(FRAMES):
        p = i / (FRAMES - 1)
        frame = static
        if p > 0:
            sweep = 360 * p
            frame = paint(frame, RING, mask(lambda pen: pen.arc(EMBLEM_CENTRE, EMBLEM_RADIUS, -90, -90 + sweep, RING_WIDTH), scale))
            if p < 1:
                tip = math.radians(-90 + sweep)
                frame = paint(frame, RING_TIP, mask(lambda pen: pen.stroke(
                    [(ex + EMBLEM_RADIUS * math.cos(tip), ey + EMBLEM_RADIUS * math.sin(tip))], RING_WIDTH + 2), scale))
        frame = paint(frame, mix(DIM, LIT, clamp01(p * 2)), k_mask)

        # A light bar sweeps across the wordmark and leaves it lit; it is gone by the last frame.
        front = word_left - 40 + (word_right - word_left + 80) * p
        shine = math.sin(math.pi * p)
        across = lambda x, y: x + slant * (y - mid) - front
        glow = field((front - 60, glow_top, front + 60, glow_bottom), lambda x, y: round(
            255 * shine * math.exp(-((across(x, y) / 7) ** 2) - (((y - mid) / 24) ** 2))), scale=scale)
        frame = paint(frame, SHINE, glow, 0.22)
        letters = field(word_box, lambda x, y: mix(
            mix(DIM, LIT, clamp01(-across(x, y) / 16)), SHINE, shine * math.exp(-((across(x, y) / 6) ** 2))), "RGB", scale)
        frame = Image.composite(letters, frame, word_mask)

        half = ACCENT_HALF * p
        if half > 0:
            frame = paint(frame, RING, mask(lambda pen: pen.stroke([(225 - half, ACCENT_Y), (225 + half, ACCENT_Y)], 2), scale))
        frames.append(frame)
    return frames


def check_quiet(frames, scale=1):
    """The status areas must stay plain: every frame there equals the bare background."""
    bare = background(scale)
    for frame in frames:
        for box in QUIET:
            box = tuple(v * scale for v in box)
            if ImageChops.difference(frame.crop(box), bare.crop(box)).getbbox():
                sys.exit(f"drawing reaches the status area {box}")


# ---------------------------------------------------------------- red loader
LOADER_SIZE = (43, 11)
LOADER_FRAMES, LOADER_DELAY = 4, 10
# Four round dots in 7 × 7 cells 12 pixels apart; at 1x each is this 7 × 7 dot with cut
# corners. The pixels are opaque or transparent (no edge blending over an unknown
# background), so each scale has its own pixels of the same disc.
DOT = ["..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."]
DOT_CELL, DOT_RADIUS, DOT_PITCH, DOT_TOP = 7, 3.4, 12, 2
LOADER_SHADES = [(255, 0, 0), (190, 0, 0), (120, 0, 0), (90, 0, 0)]  # lead, trail, rest...


def dot_pixels(scale):
    """The disc's pixels in its cell at the scale: those whose centre lies inside it."""
    centre, n = DOT_CELL / 2, DOT_CELL * scale
    return [(x, y) for y in range(n) for x in range(n)
            if math.hypot((x + 0.5) / scale - centre, (y + 0.5) / scale - centre) <= DOT_RADIUS]


def loader_frames(scale=1):
    require(dot_pixels(1) == [(x, y) for y, line in enumerate(DOT) for x, ch in enumerate(line) if ch == "#"],
            "the loader's disc must give the 1x dot")
    palette = [0, 0, 0]  # index 0: transparent
    for colour in LOADER_SHADES:
        palette += list(colour)
    frames = []
    for i in range(LOADER_FRAMES):
        image = Image.new("P", tuple(v * scale for v in LOADER_SIZE), 0)
        image.putpalette(palette + [0, 0, 0] * (256 - len(palette) // 3))
        for dot in range(4):
            age = (i - dot) % 4  # 0 = the lit dot, then the fading trail
            for dx, dy in dot_pixels(scale):
                image.putpixel(((dot * DOT_PITCH) * scale + dx, DOT_TOP * scale + dy), 1 + age)
        frames.append(image)
    return frames


# ---------------------------------------------------------------- icon
ICON_SIZES = [64, 48, 32, 24, 16]
ICON_TOP, ICON_BOTTOM = (52, 140, 236), (14, 46, 116)


def icon_image(size):
    big = size * 16
    shape = Image.new("L", (big, big), 0)
    ImageDraw.Draw(shape).rounded_rectangle((0, 0, big - 1, big - 1), radius=big * 0.22, fill=255)
    shape = shape.resize((size, size), Image.Resampling.BOX)
    fill = Image.new("RGB", (1, size))
    fill.putdata([mix(ICON_TOP, ICON_BOTTOM, y / max(1, size - 1)) for y in range(size)])
    fill = fill.resize((size, size), Image.Resampling.NEAREST)
    letter = Image.new("L", (big, big), 0)
    # Small sizes get relatively thicker strokes so the letter survives.
    emblem_k(Pen(ImageDraw.Draw(letter), 16), 0, 0, size, max(size * 0.13, 2.2))
    letter = letter.resize((size, size), Image.Resampling.BOX)
    image = Image.composite(Image.new("RGB", (size, size), (255, 255, 255)), fill, letter)
    image.putalpha(shape)
    return image


def write_ico(path, images):
    """An icon file of 32-bit BGRA bitmaps (with their AND masks), largest first."""
    header = struct.pack("<HHH", 0, 1, len(images))
    entries, blobs = b"", b""
    offset = 6 + 16 * len(images)
    for image in images:
        w, h = image.size
        xor = b""
        mask_rows = b""
        for y in reversed(range(h)):  # bottom-up rows
            row_mask = bytearray((w + 31) // 32 * 4)
            for x in range(w):
                r, g, b, a = image.getpixel((x, y))
                xor += bytes((b, g, r, a))
                if a == 0:
                    row_mask[x // 8] |= 0x80 >> (x % 8)
            mask_rows += bytes(row_mask)
        info = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, len(xor) + len(mask_rows), 0, 0, 0, 0)
        blob = info + xor + mask_rows
        entries += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset)
        blobs += blob
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(header + entries + blobs)


# ---------------------------------------------------------------- GIF assembly
def gifsicle(args):
    subprocess.run(["gifsicle", "--no-warnings", *args], check=True)


def write_splash(path, frames, work, scale=1):
    # One palette for all frames, so pixels that do not change keep their index and the
    # frames after the first shrink to the rectangle that changed. The smooth background
    # gets most of the colours so that it shows no bands.
    bare = background(scale)
    back = bare.quantize(176, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    # The drawing's colours are sampled once each, however many pixels wear them, so that
    # the few pixels of a fading letter get colours of their own too.
    drawn = set()
    for frame in frames:
        diff = ImageChops.difference(frame, bare).convert("L").point(lambda v: 255 if v else 0)
        drawn.update(c for c, d in zip(frame.getdata(), diff.getdata()) if d)
    sample = Image.new("RGB", (len(drawn), 1))
    sample.putdata(sorted(drawn))
    solid = [TRACK, RING, RING_TIP, DIM, LIT, SHINE]  # the plain colours keep exact entries
    fore = sample.quantize(80 - len(solid), method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    colours = back.getpalette()[:176 * 3] + fore.getpalette()[:(80 - len(solid)) * 3]
    colours += [v for c in solid for v in c]
    entries = [tuple(colours[k:k + 3]) for k in range(0, len(colours), 3)]
    nearest = {}

    def index(c):
        if c not in nearest:  # exact nearest entry: PIL's own mapping merges close dark colours
            nearest[c] = min(range(len(entries)), key=lambda k: sum((a - b) ** 2 for a, b in zip(c, entries[k])))
        return nearest[c]

    names = []
    for i, frame in enumerate(frames):
        name = os.path.join(work, f"splash{scale}x{i:02}.gif")
        indexed = Image.new("P", frame.size)
        indexed.putpalette(colours)
        indexed.putdata([index(c) for c in frame.getdata()])
        indexed.save(name, optimize=False, interlace=False)
        names.append(name)
    # Disposal 1: each frame stays and the next is drawn over it. No looping block: play once.
    # The 2x picture is compressed a little lossily (gifsicle's --lossy=20: in the last frame
    # 1,446 of 1,024,200 pixels move by more than 4 of 255 levels, 20 by more than 8): 194 KB
    # instead of 311 KB, which keeps the launcher within its 1 MB.
    lossy = ["--lossy=20"] if scale > 1 else []
    gifsicle(["--no-loopcount", "--disposal", "1", "-O3", *lossy, "--no-comments", "--no-names",
              "--delay", str(FIRST_DELAY), names[0], "--delay", str(OTHER_DELAY), *names[1:], "-o", path])


def write_loader(path, frames, work, scale=1):
    names = []
    for i, frame in enumerate(frames):
        name = os.path.join(work, f"loader{scale}x{i}.gif")
        frame.save(name, transparency=0, optimize=False, interlace=False)
        names.append(name)
    # Disposal 2: a frame's area goes back to the (transparent) background; loop for ever.
    gifsicle(["--loopcount=forever", "--disposal", "2", "--no-comments", "--no-names",
              "--delay", str(LOADER_DELAY), *names, "-o", path])


def require(condition, what):
    if not condition:
        sys.exit(f"make_images: {what}")


def gif_facts(path):
    """(screen size, frames as (delay, disposal, left, top, width, height), loop count or None)."""
    with open(path, "rb") as f:
        data = f.read()
    require(data[:6] == b"GIF89a", f"{path} is no GIF89a")
    pos = 13 + (3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0)
    frames, loop, control = [], None, (0, 0)

    def blocks(at):
        chunks = []
        while data[at]:
            chunks.append(data[at + 1:at + 1 + data[at]])
            at += 1 + data[at]
        return chunks, at + 1

    while data[pos] != 0x3B:
        if data[pos] == 0x21:
            label = data[pos + 1]
            chunks, pos = blocks(pos + 2)
            if label == 0xF9:
                control = (struct.unpack("<H", chunks[0][1:3])[0], (chunks[0][0] >> 2) & 7)
            elif label == 0xFF and chunks[0] == b"NETSCAPE2.0":
                loop = struct.unpack("<H", chunks[1][1:3])[0]
        elif data[pos] == 0x2C:
            left, top, width, height, flags = struct.unpack("<HHHHB", data[pos + 1:pos + 10])
            pos += 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
            _, pos = blocks(pos + 1)
            frames.append(control + (left, top, width, height))
            control = (0, 0)
        else:
            sys.exit(f"{path}: unexpected block {data[pos]:#x}")
    return struct.unpack("<HH", data[6:10]), frames, loop


def verify():
    """Reads the written files back: what the launcher relies on must hold, at every scale
    frame for frame (delay, disposal, looping)."""
    for scale in SCALES:
        size, frames, loop = gif_facts(os.path.join(HERE, file_name("KLSplashAnimated.gif", scale)))
        full = (WIDTH * scale, HEIGHT * scale)
        require(size == full and frames[0][2:] == (0, 0) + full, f"splash size at {scale}x")
        require([f[:2] for f in frames] == [(FIRST_DELAY, 1)] + [(OTHER_DELAY, 1)] * (FRAMES - 1),
                f"splash frames, delays or disposal at {scale}x: {frames}")
        require(loop is None, "the splash must have no looping block")
        size, frames, loop = gif_facts(os.path.join(HERE, file_name("red_loader.gif", scale)))
        full = tuple(v * scale for v in LOADER_SIZE)
        require(size == full and all(f[2:] == (0, 0) + full for f in frames), f"loader size at {scale}x")
        require([f[:2] for f in frames] == [(LOADER_DELAY, 2)] * LOADER_FRAMES, f"loader frames: {frames}")
        require(loop == 0, "the loader must loop endlessly")
    with open(os.path.join(HERE, "korvel.ico"), "rb") as f:
        data = f.read()
    count = struct.unpack("<H", data[4:6])[0]
    entries = [struct.unpack("<BBBBHHII", data[6 + 16 * k:22 + 16 * k]) for k in range(count)]
    require([(e[0], e[1], e[5]) for e in entries] == [(s, s, 32) for s in ICON_SIZES], "icon sizes and depth")


def main():
    names = []
    for scale in SCALES:
        splash = splash_frames(scale)
        check_quiet(splash, scale)
        with tempfile.TemporaryDirectory() as work:
            for name, write, frames in (("KLSplashAnimated.gif", write_splash, splash),
                                        ("red_loader.gif", write_loader, loader_frames(scale))):
                names.append(file_name(name, scale))
                write(os.path.join(HERE, names[-1]), frames, work, scale)
    write_ico(os.path.join(HERE, "korvel.ico"), [icon_image(s) for s in ICON_SIZES])
    verify()
    for name in names + ["korvel.ico"]:
        print(f"{name}: {os.path.getsize(os.path.join(HERE, name))} bytes")


if __name__ == "__main__":
    main()
