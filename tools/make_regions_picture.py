#!/usr/bin/python3
"""Writes assets/images/regions.jpeg: the download regions of the chart catalogue on a Web Mercator
grid of latitude and longitude, each region's box (the boxes of Chart::getChartRegion, in
brenmoor/charts/chart.cpp) with its name and file-name code, drawn with ImageMagick.

Run from the repository root: tools/make_regions_picture.py
"""
import math
import subprocess

# code, name, lat min, lat max, lon min, lon max: as in brenmoor/charts/chart.cpp.
REGIONS = [
    ("AK", "Alaska", 51, 71, -180, -126),
    ("PAC", "Pacific", 18, 24, -162, -152),
    ("NW", "Northwest", 40, 50, -125, -103),
    ("SW", "Southwest", 15, 40, -125, -103),
    ("NC", "North Central", 37, 50, -105, -90),
    ("EC", "East Central", 37, 50, -95, -80),
    ("SC", "South Central", 15, 37, -110, -90),
    ("NE", "Northeast", 37, 50, -80, -60),
    ("SE", "Southeast", 15, 37, -90, -60),
]
COLOURS = ["#e57373", "#ba68c8", "#64b5f6", "#4db6ac", "#fff176", "#ffb74d", "#a1887f", "#81c784", "#f06292"]
LON0, LON1, LAT0, LAT1 = -182.0, -56.0, 12.0, 74.0
SCALE = 12.0  # pixels per degree of longitude
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def merc(lat):
    return math.log(math.tan(math.pi / 4 + math.radians(lat) / 2))


def x(lon):
    return (lon - LON0) * SCALE


def y(lat):
    return (merc(LAT1) - merc(lat)) * SCALE * 180 / math.pi


W, H = int(x(LON1)), int(y(LAT0))
args = ["convert", "-size", f"{W}x{H}", "xc:#17202a", "-font", FONT, "-pointsize", "14"]
for lon in range(-180, -55, 10):
    args += ["-stroke", "#2c3e50", "-draw", f"line {x(lon):.0f},0 {x(lon):.0f},{H}",
             "-stroke", "none", "-fill", "#7f8c8d", "-draw", f"text {x(lon) + 3:.0f},{H - 6} '{-lon}W'"]
for lat in range(20, 74, 10):
    args += ["-stroke", "#2c3e50", "-draw", f"line 0,{y(lat):.0f} {W},{y(lat):.0f}",
             "-stroke", "none", "-fill", "#7f8c8d", "-draw", f"text 4,{y(lat) - 4:.0f} '{lat}N'"]
for (code, name, la0, la1, lo0, lo1), colour in zip(REGIONS, COLOURS):
    args += ["-fill", colour + "30", "-stroke", colour, "-strokewidth", "3",
             "-draw", f"rectangle {x(lo0):.0f},{y(la1):.0f} {x(lo1):.0f},{y(la0):.0f}"]
for (code, name, la0, la1, lo0, lo1), colour in zip(REGIONS, COLOURS):
    cx, cy = (x(lo0) + x(lo1)) / 2, (y(la0) + y(la1)) / 2
    args += ["-stroke", "none", "-fill", colour, "-font", BOLD, "-pointsize", "26", "-gravity", "NorthWest",
             "-annotate", f"+{cx - 13 * len(code) / 2 * 1.3:.0f}+{cy - 30:.0f}", code,
             "-font", FONT, "-pointsize", "17",
             "-annotate", f"+{cx - 4.8 * len(name):.0f}+{cy + 2:.0f}", name]
args += ["-fill", "#ecf0f1", "-font", BOLD, "-pointsize", "30", "-annotate", "+24+20", "Chart download regions",
         "-quality", "88", "assets/images/regions.jpeg"]
subprocess.run(args, check=True)
