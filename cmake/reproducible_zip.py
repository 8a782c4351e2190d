"""Writes a zip again so that its bytes depend on its files' names and contents alone: entries
in name order, each dated by the given time (seconds since 1970, UTC), with fixed permissions
and no extra fields (no access or change times, no owner).

    reproducible_zip.py ZIP SECONDS"""

import os
import sys
import time
import zipfile

EARLIEST = 315532800  # 1980-01-01, the first time a zip entry can carry


def rewrite(path, seconds):
    date_time = time.gmtime(max(seconds, EARLIEST))[:6]
    with zipfile.ZipFile(path) as old:
        entries = [(info, old.read(info)) for info in old.infolist()]
    partial = path + ".partial"
    with zipfile.ZipFile(partial, "w") as new:
        for info, data in sorted(entries, key=lambda entry: entry[0].filename):
            fixed = zipfile.ZipInfo(info.filename, date_time)
            fixed.create_system = 3  # Unix, so that the permissions below are read
            if info.is_dir():
                fixed.external_attr = (0o40755 << 16) | 0x10
                new.writestr(fixed, b"")
            else:
                executable = info.filename.lower().endswith(".exe")
                fixed.external_attr = (0o100755 if executable else 0o100644) << 16
                fixed.compress_type = zipfile.ZIP_DEFLATED
                new.writestr(fixed, data, compresslevel=9)
    os.replace(partial, path)


if __name__ == "__main__":
    rewrite(sys.argv[1], int(sys.argv[2]))
