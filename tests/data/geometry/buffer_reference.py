#!/usr/bin/python3
# Reference areas and ring counts of dissolved buffers, from shapely (GEOS),
# built from the same rings the buffer code makes: circles of 51 points every
# 7 degrees starting 1 degree past the x axis; segment buffers of a half
# circle of 26 steps around the start and two corners at the end.
# Run: /usr/bin/python3 tests/data/geometry/buffer_reference.py
import math
from shapely.geometry import Polygon
from shapely.ops import unary_union

T0 = math.pi / 180

def circle(cx, cy, r):
    return Polygon([(cx + r * math.cos(math.radians(7 * i) + T0), cy + r * math.sin(math.radians(7 * i) + T0)) for i in range(51)])

def capsule(p, q, r):
    a0 = math.atan2(q[1] - p[1], q[0] - p[0]) + math.pi / 2 + T0
    pts = [(p[0] + r * math.cos(math.radians(7 * i) + a0), p[1] + r * math.sin(math.radians(7 * i) + a0)) for i in range(26)]
    pts.append((q[0] + r * math.cos(a0 - math.pi), q[1] + r * math.sin(a0 - math.pi)))
    pts.append((q[0] + r * math.cos(a0), q[1] + r * math.sin(a0)))
    return Polygon(pts)

def rings(g):
    polys = [g] if g.geom_type == "Polygon" else list(g.geoms)
    return sum(1 + len(p.interiors) for p in polys)

cases = {
    "two_overlapping_points": [circle(0, 0, 10), circle(15, 0, 10)],
    "two_distant_points": [circle(0, 0, 10), circle(100, 0, 10)],
    "line_two_segments": [capsule((0, 0), (10, 0), 1), capsule((10, 0), (10, 10), 1), circle(10, 10, 1)],
    "utm_points": [circle(512000.5, 4123000.25, 50), circle(512060.5, 4123000.25, 50), circle(512030.5, 4123050.25, 50)],
}
for name, polys in cases.items():
    u = unary_union(polys)
    print('{"%s", %.6f, %d},' % (name, u.area, rings(u)))
