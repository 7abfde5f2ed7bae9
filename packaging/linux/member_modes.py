"""Sets the mode of every member of an ar archive (a .deb) to 0644, in place. Usage: member_modes.py FILE"""
import sys

MAGIC = b"!<arch>\n"
HEADER = 60  # name 16, date 12, owner 6, group 6, mode 8, size 10, end 2 bytes
MODE = slice(40, 48)

with open(sys.argv[1], "r+b") as archive:
    data = bytearray(archive.read())
    if not data.startswith(MAGIC):
        sys.exit(f"{sys.argv[1]} is not an ar archive")
    at = len(MAGIC)
    while at < len(data):
        header = data[at:at + HEADER]
        if len(header) != HEADER or header[58:60] != b"`\n":
            sys.exit(f"{sys.argv[1]}: a broken member header at byte {at}")
        header[MODE] = b"100644".ljust(8)
        data[at:at + HEADER] = header
        size = int(header[48:58])
        at += HEADER + size + size % 2  # members start at even offsets
    archive.seek(0)
    archive.write(data)
