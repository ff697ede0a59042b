#!/usr/bin/python3
"""Side by side with Mapnik: the viewer's start picture of a written sample basin, drawn by Mapnik.

Every shape data set of the basin is opened as a Mapnik shape datasource, as the map component opens
every layer's data set; the seven layers the viewer shows at start are drawn in its order and with
its colours (the lakes of drawcode 80 filled, the others not shown at that scale), at the full extent
of all data sets, 1000 x 800 pixels.

  mapnik_basin.py OUT.json FOLDER...   (each FOLDER a basin written by korvis_sampledata)

Writes, per folder, the median of several runs of "load + first picture" (a fresh map: open every
data set, draw once) and of "draw once loaded". Without Mapnik it writes {"skipped": reason} and
ends with status 0, so that scripts/bench can say why there is no comparison.
"""
import glob
import json
import os
import statistics
import sys
import time

WIDTH, HEIGHT = 1000, 800
RUNS = 5

# The start view, drawn bottom first: (data set, kind, fill, outline or line colour, line width).
START_LAYERS = [
    ("lakes", "polygon", "rgb(0,255,255)", "rgb(0,64,128)", 1.0),
    ("m_river", "line", None, "rgb(0,64,128)", 1.0),
    ("kel", "polygon", None, "rgb(0,0,0)", 1.0),
    ("rail", "line", None, "rgb(0,0,0)", 1.0),
    ("powerln", "line", None, "rgb(0,0,0)", 1.0),
    ("m_roads", "line", None, "rgb(255,0,0)", 1.0),
    ("towns", "point", "rgb(255,0,0)", None, 5.0),
]


def build_map(mapnik, folder):
    m = mapnik.Map(WIDTH, HEIGHT)
    m.background = mapnik.Color("white")
    sources = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.shp"))):
        name = os.path.splitext(os.path.basename(path))[0]
        sources[name] = mapnik.Shapefile(file=path)
    extent = None
    for source in sources.values():
        e = source.envelope()
        if e.width() > 0 or e.height() > 0:
            extent = e if extent is None else extent + e
    for name, kind, fill, stroke, width in START_LAYERS:
        style, rule = mapnik.Style(), mapnik.Rule()
        if name == "lakes":
            rule.filter = mapnik.Expression("[drawcode] = 80")
        if kind == "point":
            marker = mapnik.MarkersSymbolizer()
            marker.fill = mapnik.Color(fill)
            marker.width = marker.height = mapnik.Expression(str(width))
            marker.allow_overlap = True
            rule.symbols.append(marker)
        else:
            if fill:
                polygon = mapnik.PolygonSymbolizer()
                polygon.fill = mapnik.Color(fill)
                rule.symbols.append(polygon)
            line = mapnik.LineSymbolizer()
            line.stroke = mapnik.Color(stroke)
            line.stroke_width = width
            rule.symbols.append(line)
        style.rules.append(rule)
        m.append_style(name, style)
        layer = mapnik.Layer(name)
        layer.datasource = sources[name]
        layer.styles.append(name)
        m.layers.append(layer)
    m.zoom_to_box(extent)
    return m


def measure(mapnik, folder):
    loads, draws = [], []
    for _ in range(RUNS):
        t0 = time.perf_counter()
        m = build_map(mapnik, folder)
        image = mapnik.Image(WIDTH, HEIGHT)
        mapnik.render(m, image)
        t1 = time.perf_counter()
        mapnik.render(m, image)
        t2 = time.perf_counter()
        loads.append((t1 - t0) * 1e3)
        draws.append((t2 - t1) * 1e3)
    return {"load_first_ms": statistics.median(loads), "draw_ms": statistics.median(draws)}


def main():
    out, folders = sys.argv[1], sys.argv[2:]
    try:
        import mapnik
    except ImportError as error:
        result = {"skipped": "Mapnik is not installed (scripts/setup bench installs python3-mapnik): %s" % error}
    else:
        result = {"basins": {}}
        for folder in folders:
            result["basins"][os.path.basename(os.path.normpath(folder))] = measure(mapnik, folder)
    with open(out, "w") as f:
        json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
