"""Reads a DXF file with ezdxf, an independent reader, and prints what it holds, one line per
entity in the file's order, for the export tests to compare:

    audit errors=0 fixes=0
    handles below seed=yes
    LWPOLYLINE LUMBREL_SECTIONS closed=no -5.0,100.5 0.0,101.0
    TEXT LUMBREL_LABELS MIDDLE_CENTER h=1.0 insert=0.0,20.0 align=0.0,20.0 '1000'
    counts LWPOLYLINE=1 vertices=2 TEXT=1

Usage: dxf_summary.py FILE [--counts-only]
"""
import sys

import ezdxf


def xy(v):
    return f"{v[0]!r},{v[1]!r}"


def handles_below_seed(path):
    """Whether every handle in the file (group 5) lies below the header's $HANDSEED, as read
    from the file itself: ezdxf adds objects of its own when it loads a file."""
    with open(path, encoding="cp1252") as f:
        lines = f.read().split("\n")
    pairs = list(zip(lines[0::2], lines[1::2]))
    seed = None
    handles = []
    after_seed_name = False
    for code, value in pairs:
        if after_seed_name:
            seed = int(value, 16)
            after_seed_name = False
        elif code.strip() == "9" and value == "$HANDSEED":
            after_seed_name = True
        elif code.strip() == "5":
            handles.append(int(value, 16))
    return seed is not None and max(handles) < seed


def main():
    path = sys.argv[1]
    counts_only = "--counts-only" in sys.argv[2:]
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print(f"audit errors={len(auditor.errors)} fixes={len(auditor.fixes)}")
    print("handles below seed=" + ("yes" if handles_below_seed(path) else "no"))
    polylines = vertices = texts = 0
    for entity in doc.modelspace():
        kind = entity.dxftype()
        if kind == "LWPOLYLINE":
            points = list(entity.get_points("xy"))
            polylines += 1
            vertices += len(points)
            if not counts_only:
                closed = "yes" if entity.closed else "no"
                print(f"LWPOLYLINE {entity.dxf.layer} closed={closed} " + " ".join(xy(p) for p in points))
        elif kind == "TEXT":
            texts += 1
            if not counts_only:
                align = entity.get_align_enum().name
                text = ezdxf.decode_dxf_unicode(entity.dxf.text)
                print(f"TEXT {entity.dxf.layer} {align} h={entity.dxf.height!r} "
                      f"insert={xy(entity.dxf.insert)} align={xy(entity.dxf.align_point)} {text!r}")
        else:
            print(f"unexpected {kind}")
    print(f"counts LWPOLYLINE={polylines} vertices={vertices} TEXT={texts}")


if __name__ == "__main__":
    main()
