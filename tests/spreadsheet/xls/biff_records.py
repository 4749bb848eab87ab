#!/usr/bin/python3
"""Lists the BIFF records of an .xls Workbook stream (type, size), for tests and debugging:
  biff_records.py FILE            all records
  biff_records.py FILE --count    record type counts"""
import collections
import struct
import sys

from xlrd import compdoc


def records(path):
    with open(path, "rb") as f:
        doc = compdoc.CompDoc(f.read(), logfile=open("/dev/null", "w"))
    stream = doc.get_named_stream("Workbook")
    pos = 0
    while pos + 4 <= len(stream):
        rtype, size = struct.unpack("<HH", stream[pos:pos + 4])
        yield pos, rtype, stream[pos + 4:pos + 4 + size]
        pos += 4 + size


if __name__ == "__main__":
    if "--count" in sys.argv:
        c = collections.Counter("%04X" % t for _, t, _ in records(sys.argv[1]))
        print(" ".join("%s:%d" % kv for kv in sorted(c.items())))
    else:
        for pos, t, data in records(sys.argv[1]):
            print("%08x %04X %d %s" % (pos, t, len(data), data[:24].hex()))
