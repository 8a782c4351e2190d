"""Writes a zip again so that its bytes depend on its files' names and contents alone: entries
in name order, each dated by the given time (seconds since 1970, UTC), with fixed permissions
and no extra fields (no access or change times, no owner). Every entry stands in one folder named
as the zip is (cpack names each zip's folder after the package, whichever component it holds).

    reproducible_zip.py ZIP SECONDS"""

import os
import sys
import time
import zipfile

EARLIEST = 315532800  # 1980-01-01, the first time a zip entry can carry


def in_folder(name, folder):
    """The entry's name with its first folder replaced by the given one."""
    return folder + "/" + name.split("/", 1)[1]


def rewrite(path, seconds):
    date_time = time.gmtime(max(seconds, EARLIEST))[:6]
    folder = os.path.basename(path).removesuffix(".zip")
    with zipfile.ZipFile(path) as old:
        entries = [(info, old.read(info)) for info in old.infolist()]
    partial = path + ".partial"
    with zipfile.ZipFile(partial, "w") as new:
        for info, data in sorted(entries, key=lambda entry: in_folder(entry[0].filename, folder)):
            fixed = zipfile.ZipInfo(in_folder(info.filename, folder), date_time)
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
