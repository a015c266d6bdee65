#!/bin/sh
# Builds the seed corpora of the fuzzers from the fixtures (run from this folder).
set -e
g=../data/formats/gdal
# Generated seeds overwrite their files; the hand-made ones beside them (vqf_fuzz,
# xls_fuzz/damaged_*) are kept, so the corpus is not emptied first.
mkdir -p corpus/shapefile_fuzz corpus/dbf_fuzz corpus/text_fuzz corpus/mif_fuzz corpus/dxf_fuzz corpus/xls_fuzz corpus/wsp_fuzz corpus/gps_fuzz corpus/prj_fuzz
printf 'File=C:\\data\\a.shp,PenStyle=0,PenColor=255,BrushStyle=0,BrushColor=16777215,Mark=0\r\nFile=b, c.shp\tCaption=x\tShow=0\r\n' > corpus/wsp_fuzz/lines
# Style codes beyond every table (pens, brushes, markers) and colours beyond 24 bits.
printf 'File=a.shp,Caption=A,Show=1,PenStyle=255,PenColor=4294967295,BrushStyle=-3,BrushColor=-1,Mark=200\r\nFile=b.shp,PenStyle=7,BrushStyle=9,Mark=20\r\n' > corpus/wsp_fuzz/styles
for n in wgs84_geographic utm11n_esri ca6_ogc_feet conus_albers_esri; do cp ../data/coords/$n.prj corpus/prj_fuzz/$n; done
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
# A Garmin waypoint and track transfer (count, D108, header, D301, end) and sentences.
printf '\020\033\002\003\000\340\020\003\020\043\121\000\377\000\140\000\000\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\255\203\133\040\000\302\353\313\121\131\004\151\121\131\004\151\121\131\004\151\040\040\040\040\116\105\123\124\000\143\157\155\155\145\156\164\040\062\065\055\104\105\103\055\060\063\040\061\064\072\062\062\000\000\000\000\000\367\020\003\020\143\006\001\002\114\117\107\000\262\020\003\020\042\025\350\003\000\000\320\007\000\000\200\121\001\000\000\000\110\101\121\131\004\151\001\224\020\003\020\014\000\364\020\003' > corpus/gps_fuzz/garmin
printf '$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n$PMGNWPL,4328.8803,S,17239.3330,E,0000000,M,OLD HUT,creek,a*00\r\n$PMGNCMD,END*3D\r\n' > corpus/gps_fuzz/nmea
# Point-pattern scripts: arrays and the library, routines and control flow, a template.
mkdir -p corpus/script_fuzz
printf 'var a: TArrayOfDouble; i: Integer;\nbegin SetArrayLength(a, 3); for i := 0 to 2 do a[i] := Sqrt(i) * 2.5; RandomUniformPoints(Mean(a), 10, 0, 10, 20) end.\n' > corpus/script_fuzz/arrays
printf 'function F(n: Integer): Integer; begin if n < 2 then Result := 1 else Result := n * F(n - 1) end;\nvar x: Extended;\nbegin x := F(10) / 3; case Round(x) of 0..5: x := 1; else x := Power(x, 0.5) end; while x > 1 do x := x / 2 end.\n' > corpus/script_fuzz/routines
printf '// Parameters\nvar\n  AnArray : TArrayOfDouble;\nbegin\n  SetArrayLength(AnArray, 2);\n  AnArray[0] := 0.71; AnArray[1] := 0.25;\n  RandomAutoregressivePoints(500.00, 1000.00, 250.00, 500.00, 100.00, 50, AnArray);\nend.\n' > corpus/script_fuzz/autoregressive
# Web-service answers (records with typed columns; the table form; columns after
# the rows; a cell that is no number; Latin-1 named by the charset after the
# separator) and descriptions (the test fixtures, one in ISO-8859-1).
mkdir -p corpus/webanswer_fuzz corpus/webform_fuzz
printf '<?xml version="1.0" encoding="UTF-8"?>\n<answer><fields><caption>ID</caption><fieldtype>integer</fieldtype><caption>Species</caption><fieldtype>text</fieldtype><caption>Seen</caption><fieldtype>date</fieldtype><caption>Lat</caption><fieldtype>float</fieldtype></fields>\n<records><record><ID>1</ID><Species>Grey wolf &amp; pup</Species><Seen>2026-03-14</Seen><Lat>46.5</Lat></record>\n<record><ID>x</ID><Species><![CDATA[<b>Red fox</b>]]></Species></record></records></answer>\n' > corpus/webanswer_fuzz/records
printf '<?xml version="1.0"?><a><fields><caption>X</caption><caption>Y</caption><fieldtype>true/false</fieldtype></fields><table><tr><X> 1 </X><Y>T</Y></tr><tr><Y>F</Y><X>2</X><X>3</X></tr></table></a>' > corpus/webanswer_fuzz/table
printf '<a><records><record><X>1</X></record><w><record><X>2</X></record></w></records><fields><caption>X</caption></fields><records/></a>' > corpus/webanswer_fuzz/fields_last
printf '<?xml version="1.0" encoding="ISO-8859-1"?><a><fields><caption>Site</caption></fields><records><record><Site>B\344rental</Site></record></records></a>\n--next-file--\niso-8859-1' > corpus/webanswer_fuzz/latin1
cp ../data/webservice/sightings.xml ../data/webservice/oneline.xml corpus/webform_fuzz/
printf '<?xml version="1.0" encoding="ISO-8859-1"?><d><form><width>300</width></form><webservice><url>http://127.0.0.1/q?a=1&amp;b=2</url><sendtype>GET</sendtype><message><![CDATA[<i>Gew\344sser</i>]]></message></webservice><datafields><postfields>Site=Text</postfields></datafields><control><name>Site</name><type>DropDownList</type><caption>Gew\344sser</caption><selections>A,B</selections><values>a,b</values><hint>Site|Long help</hint><left>10</left></control></d>' > corpus/webform_fuzz/latin1
# The help archive as the build packs it (HELP_ARCHIVE, default the test build's),
# and its first pages stored uncompressed, so that mutations reach the table of
# contents and the entry ranges without first breaking the bzip2 stream.
mkdir -p corpus/helparchive_fuzz
archive=${HELP_ARCHIVE:-../../build-test/share/ostrel/ostrel.rhf}
cp "$archive" corpus/helparchive_fuzz/ostrel_rhf
python3 - "$archive" corpus/helparchive_fuzz/stored <<'PY'
import bz2, struct, sys
data = open(sys.argv[1], 'rb').read()
payload = bz2.decompress(data[13:]) if data[0] == 1 else data[13:]
length = struct.unpack('<I', payload[:4])[0]
rows = [r.split(b'\t') for r in payload[4:4 + length].split(b'\r\n') if r]
kept, body, offset = [], b'', 4
for level, title, name, start, size in rows[:12]:
    start, size = int(start), int(size)
    if name == b'-':
        kept.append(b'\t'.join([level, title, name, b'0', b'0']))
        continue
    entry = payload[start + length:start + length + size][:600]
    kept.append(b'\t'.join([level, title, name, str(offset).encode(), str(len(entry)).encode()]))
    body += entry
    offset += len(entry)
table = b''.join(r + b'\r\n' for r in kept)
small = struct.pack('<I', len(table)) + table + body
open(sys.argv[2], 'wb').write(bytes([0]) + struct.pack('<III', len(small), 0, 0) + small)
PY
# A home page of form controls of every kind, in and out of forms, for the form reader.
python3 - corpus/helparchive_fuzz/forms <<'PY'
import struct, sys
page = (b'<html><body><form><input type=checkbox name=a checked onclick=display><input type=radio name=r value=1 checked>'
        b'<input type=radio name=r value=2><input name=SearchText value="x &amp; y" size=9>'
        b'<select name=s><option>o<option value=2 selected>t</select><textarea name=t>text</textarea>'
        b'<button name=b value=v onclick="hi">Go <b>now</b></button><input type=reset><input type=submit></form>'
        b'<!-- <input> --><script><input></script><input type=hidden name=h value=1></body></html>')
table = b'0\tForms\tforms.htm\t4\t%d\r\n' % len(page)
payload = struct.pack('<I', len(table)) + table + page
open(sys.argv[1], 'wb').write(bytes([0]) + struct.pack('<III', len(payload), 0, 0) + payload)
PY
