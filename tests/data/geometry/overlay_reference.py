#!/usr/bin/python3
# Reference areas and ring counts for the overlay tests, from shapely (GEOS).
# Run: /usr/bin/python3 tests/data/geometry/overlay_reference.py
from shapely.geometry import Polygon, MultiPolygon, box
from shapely.ops import unary_union

def sq(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]

E, N = 500000.0, 4000000.0
cases = {
    "disjoint": ([sq(0, 0, 10, 10)], [sq(20, 20, 30, 30)]),
    "touch_vertex": ([sq(0, 0, 10, 10)], [sq(10, 10, 20, 20)]),
    "share_edge": ([sq(0, 0, 10, 10)], [sq(10, 0, 20, 10)]),
    "nested": ([sq(0, 0, 10, 10)], [sq(2, 2, 8, 8)]),
    "holes": ([sq(0, 0, 10, 10), sq(4, 4, 6, 6)], [sq(5, 5, 15, 15), sq(7, 7, 9, 9)]),
    "collinear": ([sq(0, 0, 10, 10)], [sq(2, 0, 12, 5)]),
    "large": ([sq(E, N, E + 1000.37, N + 1000.37)], [sq(E + 300.25, N + 300.25, E + 1300.62, N + 1300.62)]),
}

def poly(rings):
    shells = [Polygon(r) for r in rings]
    g = shells[0]
    for s in shells[1:]:
        g = g.symmetric_difference(s)
    return g

def rings(g):
    if g.is_empty:
        return 0
    if g.geom_type == "Polygon":
        polys = [g]
    elif hasattr(g, "geoms"):
        polys = [p for p in g.geoms if p.geom_type == "Polygon"]
    else:
        polys = []
    return sum(1 + len(p.interiors) for p in polys)

for name, (a, b) in cases.items():
    A, B = poly(a), poly(b)
    out = []
    for op in (A.intersection(B), A.union(B), A.difference(B)):
        out.append("%.6f, %d" % (op.area, rings(op)))
    print('{"%s", %s},' % (name, ", ".join(out)))
