"""Screenshots of a window read as pixels, so a test can look at what a user would see."""
import subprocess


def ppm(data):
    """A binary PPM image of 8-bit samples as (width, height, RGB bytes)."""
    fields, start = [], 0
    while len(fields) < 4:  # magic, width, height, maximum value
        while data[start:start + 1].isspace():
            start += 1
        end = start
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[start:end])
        start = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise AssertionError(f"unexpected screenshot format {fields}")
    return int(fields[1]), int(fields[2]), data[start + 1:]


class Shot:
    """One screenshot of an X window (its client area), taken with ImageMagick's `import`."""

    def __init__(self, wid):
        data = subprocess.run(["import", "-window", wid, "-depth", "8", "ppm:-"],
                              capture_output=True, check=True).stdout
        self.width, self.height, self.pixels = ppm(data)

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def region(self, x, y, w, h):
        """The raw pixels of a rectangle, for comparing two shots."""
        w, h = min(w, self.width - x), min(h, self.height - y)
        return b"".join(self.pixels[3 * (row * self.width + x):3 * (row * self.width + x + w)]
                        for row in range(y, y + h))

    def find(self, match, x, y, w, h, min_run=1):
        """The bounding box (x, y, w, h) of the runs of at least `min_run` pixels side by side in
        a rectangle that `match((r, g, b))` accepts, or None. A long run picks out a button from
        an icon of the same colour."""
        w, h = min(w, self.width - x), min(h, self.height - y)
        left, top, right, bottom = None, None, None, None
        for py in range(y, y + h):
            row, run = 3 * py * self.width, 0
            for px in range(x, x + w):
                i = row + 3 * px
                run = run + 1 if match((self.pixels[i], self.pixels[i + 1], self.pixels[i + 2])) else 0
                if run >= min_run:
                    start = px - run + 1
                    left = start if left is None else min(left, start)
                    right = px if right is None else max(right, px)
                    top = py if top is None else top
                    bottom = py
        if left is None:
            return None
        return left, top, right - left + 1, bottom - top + 1
