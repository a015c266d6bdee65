#!/bin/sh
# Rebuilds the GDAL-made fixtures from the small source tables in src/.
# Run from this folder; needs gdal-bin (ogr2ogr).
set -e
rm -rf gdal && mkdir gdal
# Points with text, integer, real and date attributes, one null geometry.
ogr2ogr -f "ESRI Shapefile" gdal/points.shp src/points.csv -oo GEOM_POSSIBLE_NAMES=wkt -oo KEEP_GEOM_COLUMNS=NO \
  -oo AUTODETECT_TYPE=YES -nlt POINT
# The same points with measures.
ogr2ogr -f "ESRI Shapefile" gdal/pointm.shp src/pointsm.csv -oo GEOM_POSSIBLE_NAMES=wkt -oo KEEP_GEOM_COLUMNS=NO -nlt POINTM
# Multi-part lines with z.
ogr2ogr -f "ESRI Shapefile" gdal/linesz.shp src/lines.csv -oo GEOM_POSSIBLE_NAMES=wkt -oo KEEP_GEOM_COLUMNS=NO -nlt MULTILINESTRINGZ
# Polygons with a hole, a two-part polygon and a null geometry.
ogr2ogr -f "ESRI Shapefile" gdal/polygons.shp src/polygons.csv -oo GEOM_POSSIBLE_NAMES=wkt -oo KEEP_GEOM_COLUMNS=NO -nlt MULTIPOLYGON
# Polygons with z and m.
ogr2ogr -f "ESRI Shapefile" gdal/polygonzm.shp src/polygons.csv -oo GEOM_POSSIBLE_NAMES=wkt -oo KEEP_GEOM_COLUMNS=NO -nlt MULTIPOLYGONZM -dim XYZM
# Delimited text, interchange and DXF forms of the points, lines and polygons.
ogr2ogr -f CSV gdal/points.csv gdal/points.shp -lco GEOMETRY=AS_XY
ogr2ogr -f "MapInfo File" gdal/polygons.mif gdal/polygons.shp
ogr2ogr -f "MapInfo File" gdal/points.mif gdal/points.shp
ogr2ogr -f "MapInfo File" gdal/lines.mif gdal/linesz.shp
ogr2ogr -f DXF gdal/lines.dxf gdal/linesz.shp
ogr2ogr -f DXF -skipfailures gdal/points.dxf gdal/points.shp
ogr2ogr -f DXF -skipfailures gdal/polygons.dxf gdal/polygons.shp
# Sixty multipoint records of one to three points each, so records differ in length.
awk 'BEGIN { print "wkt,id"; for (k = 1; k <= 60; k++) { n = k % 3 + 1; w = "";
  for (j = 0; j < n; j++) w = w (j ? "," : "") sprintf("(%g %g)", k * 1.5 + j, 100 - k * 0.25 - j);
  printf "\"MULTIPOINT (%s)\",%d\n", w, k } }' > src/multipoints.csv
ogr2ogr -f "ESRI Shapefile" gdal/multipoints.shp src/multipoints.csv -oo GEOM_POSSIBLE_NAMES=wkt -oo KEEP_GEOM_COLUMNS=NO -nlt MULTIPOINT
# Accented texts: a table in UTF-8 (named by its .cpg) and one in code page 866
# (named by its language-driver byte 0x26 alone).
ogr2ogr -f "ESRI Shapefile" -lco ENCODING=UTF-8 gdal/accents_utf8.dbf src/accents.csv
ogr2ogr -f "ESRI Shapefile" -lco ENCODING=LDID/38 gdal/cyrillic_866.dbf src/cyrillic.csv
