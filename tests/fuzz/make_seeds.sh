#!/bin/sh
# Builds the seed corpora of the fuzzers from the fixtures (run from this folder).
set -e
g=../data/formats/gdal
rm -rf corpus && mkdir -p corpus/shapefile_fuzz corpus/dbf_fuzz corpus/text_fuzz corpus/mif_fuzz corpus/dxf_fuzz corpus/xls_fuzz corpus/wsp_fuzz
printf 'File=C:\\data\\a.shp,PenStyle=0,PenColor=255,BrushStyle=0,BrushColor=16777215,Mark=0\r\nFile=b, c.shp\tCaption=x\tShow=0\r\n' > corpus/wsp_fuzz/lines
cp ../data/formats/xls/sheet.xls corpus/xls_fuzz/sheet
for n in points pointm linesz polygons polygonzm; do
  { cat $g/$n.shp; printf '\n--next-file--\n'; cat $g/$n.shx; printf '\n--next-file--\n'; cat $g/$n.dbf; } > corpus/shapefile_fuzz/$n
  cp $g/$n.dbf corpus/dbf_fuzz/$n
done
cp $g/points.csv corpus/text_fuzz/points
for n in points lines polygons; do
  { cat $g/$n.mif; printf '\n--next-file--\n'; cat $g/$n.mid; } > corpus/mif_fuzz/$n
  cp $g/$n.dxf corpus/dxf_fuzz/$n
done
# Multipoint records read through an index cut short, and with no index at all.
{ cat $g/multipoints.shp; printf '\n--next-file--\n'; head -c 459 $g/multipoints.shx; printf '\n--next-file--\n'; cat $g/multipoints.dbf; } > corpus/shapefile_fuzz/multipoints_cut_index
{ cat $g/multipoints.shp; printf '\n--next-file--\n'; printf '\n--next-file--\n'; cat $g/multipoints.dbf; } > corpus/shapefile_fuzz/multipoints_no_index
