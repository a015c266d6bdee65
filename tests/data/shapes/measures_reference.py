#!/usr/bin/env python3
"""Reference areas, lengths, centroids and containment for the shape tests.

Run: python3 tests/data/shapes/measures_reference.py
Each polygon case is a list of rings (first ring outer, later rings holes or
further outer rings); shapely builds the polygon or multipolygon from them.
"""
from shapely.geometry import Polygon, MultiPolygon, LineString, MultiLineString, Point
from shapely.ops import unary_union

SQUARE = [(0, 0), (10, 0), (10, 10), (0, 10), (0, 0)]
HOLE_CCW = [(4, 4), (6, 4), (6, 6), (4, 6), (4, 4)]
HOLE_CW = list(reversed(HOLE_CCW))
L_SHAPE = [(0, 0), (4, 0), (4, 1), (1, 1), (1, 3), (0, 3), (0, 0)]
RECTI = [(0, 0), (10, 0), (10, 10), (5, 10), (5, 12), (0, 12), (0, 0)]
TRIANGLE = [(0, 0), (7, 1), (2, 5), (0, 0)]
UTM = [(500000.25, 4000000.5), (500100.25, 4000000.5), (500100.25, 4000050.5), (500000.25, 4000050.5),
       (500000.25, 4000000.5)]
SECOND = [(20, 0), (23, 0), (23, 4), (20, 4), (20, 0)]
ISLAND = [(4.5, 4.5), (5.5, 4.5), (5.5, 5.5), (4.5, 5.5), (4.5, 4.5)]  # inside the hole
DEGENERATE = [(0, 0), (5, 0), (10, 0), (0, 0)]

cases = {
    "square": [SQUARE],
    "square_cw": [list(reversed(SQUARE))],
    "l_shape": [L_SHAPE],
    "rectilinear": [RECTI],
    "triangle": [TRIANGLE],
    "utm": [UTM],
    "hole_opposite": [SQUARE, HOLE_CW],
    "hole_same": [SQUARE, HOLE_CCW],
    "two_parts": [SQUARE, SECOND],
    "island_in_hole": [SQUARE, HOLE_CW, ISLAND],
    "degenerate": [DEGENERATE],
}


def geometry(rings):
    # Rings nested by depth: even depth outer, odd depth hole.
    polys = [Polygon(r) for r in rings]
    result = None
    for i, p in enumerate(polys):
        depth = sum(1 for j, q in enumerate(polys) if j != i and q.buffer(1e-9).contains(p))
        result = p if result is None else (result.union(p) if depth % 2 == 0 else result.difference(p))
    return result


for name, rings in cases.items():
    g = geometry(rings)
    perimeter = sum(LineString(r).length for r in rings)
    c = Polygon(rings[0]).centroid if Polygon(rings[0]).area > 0 else Point(0, 0)
    print(f'{{"{name}", {g.area!r}, {perimeter!r}, {c.x!r}, {c.y!r}}},')

points = {
    "rectilinear": [(5, 5), (5, 11), (7, 11), (10, 5), (2.5, 12), (5, 10.5), (11, 5)],
    "hole_opposite": [(5, 5), (2, 2), (4, 5), (10, 10), (0, 5), (11, 5)],
    "island_in_hole": [(5, 5), (4.2, 4.2), (2, 2)],
    "l_shape": [(0.5, 2), (2, 2), (2, 0.5), (1, 2), (4, 0.5)],
    "two_parts": [(21, 1), (15, 1), (5, 5)],
}
for name, pts in points.items():
    g = geometry(cases[name])
    for x, y in pts:
        inside = g.covers(Point(x, y))
        print(f'{{"{name}", {x}, {y}, {str(inside).lower()}}},')

lines = [[(0, 0), (3, 0)], [(10, 10), (10, 14)], [(0, 0), (3, 4), (6, 0), (6, 10)]]
print("line length", MultiLineString(lines).length)
