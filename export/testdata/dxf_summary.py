"""Reads a DXF file with ezdxf, an independent reader, and prints what it holds, one line per
entity in the file's order, for the export tests to compare:

    audit errors=0 fixes=0
    handles below seed=yes
    view center=99.0,161.875 height=297.9375
    LWPOLYLINE LUMBREL_SECTIONS closed=no -5.0,100.5 0.0,101.0
    TEXT LUMBREL_LABELS MIDDLE_CENTER h=1.0 insert=0.0,20.0 align=0.0,20.0 '1000'
    counts LWPOLYLINE=1 vertices=2 TEXT=1

Usage: dxf_summary.py FILE [--counts-only] [--against-commands COMMANDS]

With --against-commands it also reads the command-line text (CRLF lines: vertex lines "x,y",
"  pl" between sections, then "-text j MC x,y height 0 text" labels) on its own and prints
whether the file holds exactly that geometry: a polyline per section of two or more vertices,
a text per label with a text.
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


def geometry_from_commands(path):
    """The polylines and texts the command lines draw, as (points) and (x, y, height, text)."""
    with open(path, "rb") as f:
        data = f.read().decode("utf-8")
    assert data.endswith("\r\n"), "the last line has no CRLF"
    lines = data[:-2].split("\r\n")
    polylines, texts, current = [], [], []
    for line in lines:
        if line.startswith("-text j MC "):
            coordinates, height, rotation, text = line[len("-text j MC "):].split(" ", 3)
            assert rotation == "0", line
            x, y = coordinates.split(",")
            if text:
                texts.append((float(x), float(y), float(height), text))
            continue
        if line == "  pl":
            if len(current) >= 2:
                polylines.append(current)
            current = []
            continue
        x, y = line.split(",")
        current.append((float(x), float(y)))
    if len(current) >= 2:
        polylines.append(current)
    return polylines, texts


def geometry_from_dxf(doc):
    polylines = [list(e.get_points("xy")) for e in doc.modelspace().query("LWPOLYLINE")]
    texts = [(e.dxf.align_point[0], e.dxf.align_point[1], e.dxf.height, ezdxf.decode_dxf_unicode(e.dxf.text))
             for e in doc.modelspace().query("TEXT")]
    return polylines, texts


def main():
    path = sys.argv[1]
    counts_only = "--counts-only" in sys.argv[2:]
    commands = None
    if "--against-commands" in sys.argv[2:]:
        commands = sys.argv[sys.argv.index("--against-commands") + 1]
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print(f"audit errors={len(auditor.errors)} fixes={len(auditor.fixes)}")
    print("handles below seed=" + ("yes" if handles_below_seed(path) else "no"))
    if not counts_only:
        view = doc.viewports.get("*Active")[0]
        print(f"view center={xy(view.dxf.center)} height={view.dxf.height!r}")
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
    if commands is not None:
        expected = geometry_from_commands(commands)
        found = geometry_from_dxf(doc)
        if expected == found:
            print("geometry matches the command lines")
        else:
            for kind, want, got in zip(("polylines", "texts"), expected, found):
                for i, (a, b) in enumerate(zip(want, got)):
                    if a != b:
                        print(f"{kind} {i}: command lines {a!r}, DXF {b!r}")
                        break
                if len(want) != len(got):
                    print(f"{kind}: {len(want)} in the command lines, {len(got)} in the DXF")


if __name__ == "__main__":
    main()
