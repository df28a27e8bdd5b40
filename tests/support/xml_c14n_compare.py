"""Compares documents by their canonical form (C14N 1.0 without comments) with lxml.

Reads pairs from the file named by the first argument: records separated by a line
"\x1e", each record a source document, a line "\x1f", and the document to compare it
with. Prints "SAME <count>" when every pair matches, else the first differing pair.
"""
import sys

from lxml import etree


def canonical(text):
    parser = etree.XMLParser(resolve_entities=False, strip_cdata=False)
    root = etree.fromstring(text.encode("utf-8"), parser)
    return etree.tostring(root, method="c14n", with_comments=False)


def main():
    data = open(sys.argv[1], encoding="utf-8").read()
    records = [r for r in data.split("\n\x1e\n") if r]
    for i, record in enumerate(records):
        source, ours = record.split("\n\x1f\n")
        try:
            a = canonical(source)
        except etree.XMLSyntaxError as e:
            print("BAD SOURCE %d: %s\n%s" % (i, e, source))
            return 1
        try:
            b = canonical(ours)
        except etree.XMLSyntaxError as e:
            print("BAD OURS %d: %s\n%s\n%s" % (i, e, source, ours))
            return 1
        if a != b:
            print("DIFF %d\n%s\n%s\n%s\n%s" % (i, source, ours, a.decode(), b.decode()))
            return 1
    print("SAME %d" % len(records))
    return 0


if __name__ == "__main__":
    sys.exit(main())
