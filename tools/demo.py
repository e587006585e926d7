#!/usr/bin/env python3
"""A first flight without a receiver or a download: a demonstration data folder and a replayed flight.

  tools/demo.py                  makes the folder (once), builds and starts the program on it
                                 (through tools/run.sh) and flies the demonstration flight until the
                                 program ends
  tools/demo.py make [--fresh] [--offline]
                                 only makes the folder (--offline: every outside service that has a
                                 host by default set to a port of this computer that nothing
                                 listens on)
  tools/demo.py replay           only flies the flight, to a program already running
  tools/demo.py env              prints the environment that points the program at the folder

The folder (--folder, default build/demo) is a home folder of its own: the program finds its data
folder in the documents folder there (Documents/tarlow) and its caches under .local/share, as it
does in any home; it is pointed there only through HOME and the XDG variables. The data folder holds:

  main.db        the navigation database of the tests (tests/fixtures/navdb.sql), around Boston
  NE_SEC         the manifest of the Northeast sectional: this cycle, then the installed tiles
  tiles/0/...    sectional-style chart tiles of the Boston area, zooms 6 to 10, drawn from main.db
  plates/, afd/  airport diagrams and an approach plate (geo-referenced in the EXIF user comment)
                 and a chart-supplement page
  track_*.kml    a recorded flight of the demonstration route
  user.db        the settings a pilot would have after the introduction (its tables as the program
                 makes them)

The flight goes out as a receiver sends it, over UDP to 127.0.0.1: every second on port 4000 a GDL 90
heartbeat, the own-ship report and attitude of an aircraft flying the route KBED LWM 2B2 BOSOX BOS
KOWD KBED at 120 kt and 3,500 ft, and two traffic targets (one flying the route 6 nm ahead and 500 ft
above, one circling the aircraft 4 nm out and 700 ft below); and, when ../shared/data/fisb/uplinks.gdl90
is there, its FIS-B uplinks on port 43211, five a second, over and over. The receiver ports are the
program's own; no setting moves them.

Without the desktop's location service the program opens its map at 38 N, 97 W, and the map follows
the aircraft's moves from there: press "Center" once to bring the map to the aircraft.

Needs python3, sqlite3 (Python's) and ImageMagick's convert; the first mode runs tools/setup.sh
first, which installs them.
"""

import argparse
import datetime
import math
import os
import re
import shutil
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)
sys.path.insert(0, TOOLS)
sys.dont_write_bytecode = True  # no cache folder beside the tools
import receiver_sender as rs  # noqa: E402  (the GDL 90 framing and reports)

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
NAVDB_SQL = os.path.join(ROOT, "tests", "fixtures", "navdb.sql")
USER_DB_SOURCE = os.path.join(ROOT, "brenmoor", "data", "user_database_helper.cpp")
USER_DB_HEADER = os.path.join(ROOT, "brenmoor", "data", "user_database_helper.h")
SERVICE_HOSTS_SOURCE = os.path.join(ROOT, "brenmoor", "core", "service_hosts.cpp")
# Where --offline sends every outside service: this computer, a port nothing listens on.
OFFLINE_HOST = "127.0.0.1:1"
SHARED_UPLINKS = os.path.join(ROOT, "..", "shared", "data", "fisb", "uplinks.gdl90")

# The region of the chart tiles and the zooms drawn (the sectional's most detailed zoom is 10).
REGION = {"south": 41.6, "north": 43.2, "west": -72.4, "east": -70.2}
ZOOMS = range(6, 11)
SECTIONAL_INDEX = "0"
MANIFEST = "NE_SEC"

# The route flown, over points of the navigation database, as (identifier, table).
ROUTE = [("KBED", "airports"), ("LWM", "nav"), ("2B2", "airports"), ("BOSOX", "fix"), ("BOS", "nav"),
         ("KOWD", "airports"), ("KBED", "airports")]
SPEED_KT = 120
ALTITUDE_FT = 3500
OWN_ADDRESS = 0xA0B1C2
TRAFFIC = [(0xA4D3E1, "N512TW"), (0xAB77C3, "N88QK")]

# The first day of the first chart cycle the program names, and the cycle's length (the program's
# own chart-cycle arithmetic counts from the same instant).
FIRST_CYCLE_START_MS = 1706173200000
CYCLE_MS = 28 * 24 * 3600 * 1000


# --- the folder -------------------------------------------------------------------------------------

def paths(folder):
    home = os.path.abspath(folder)
    return {
        "home": home,
        "data": os.path.join(home, "Documents", "tarlow"),
        "config": os.path.join(home, ".config"),
        "share": os.path.join(home, ".local", "share"),
        "cache": os.path.join(home, ".cache"),
    }


def program_environment(folder):
    """The variables that lead the program to the folder: a home of its own, as any user has."""
    p = paths(folder)
    return {"HOME": p["home"], "XDG_CONFIG_HOME": p["config"], "XDG_DATA_HOME": p["share"],
            "XDG_CACHE_HOME": p["cache"]}


def current_cycle(now_ms):
    """The chart cycle name ("YYNN") in force at the instant, as the program names it."""
    k = (now_ms - FIRST_CYCLE_START_MS) // CYCLE_MS
    start = FIRST_CYCLE_START_MS + k * CYCLE_MS
    year = datetime.datetime.fromtimestamp(start / 1000, datetime.timezone.utc).year
    jan1 = int(datetime.datetime(year, 1, 1, tzinfo=datetime.timezone.utc).timestamp() * 1000)
    first = FIRST_CYCLE_START_MS + (-((-(jan1 - FIRST_CYCLE_START_MS)) // CYCLE_MS)) * CYCLE_MS
    return "%02d%02d" % (year % 100, (start - first) // CYCLE_MS + 1)


def make_navdb(data):
    path = os.path.join(data, "main.db")
    if os.path.exists(path):
        os.remove(path)
    with open(NAVDB_SQL, encoding="utf-8") as f:
        script = f.read()
    db = sqlite3.connect(path)
    db.executescript(script)
    db.commit()
    return db


def user_schema():
    """The user database's tables and version, read from the program's own source so that they
    cannot drift apart: every "CREATE TABLE" text of the helper and its kVersion."""
    with open(USER_DB_SOURCE, encoding="utf-8") as f:
        source = f.read()
    tables = []
    for m in re.finditer(r'constexpr const char\* k\w+ =\s*((?:"(?:[^"\\]|\\.)*"\s*)+);', source):
        text = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(1))).replace('\\"', '"')
        if text.startswith("CREATE TABLE"):
            tables.append(text)
    with open(USER_DB_HEADER, encoding="utf-8") as f:
        version = int(re.search(r"kVersion = (\d+);", f.read()).group(1))
    if not tables:
        raise SystemExit("no tables found in " + USER_DB_SOURCE)
    return tables, version


def service_host_keys():
    """The settings keys of the outside services that have a host by default, read from the
    program's own table (those without one stay unset)."""
    with open(SERVICE_HOSTS_SOURCE, encoding="utf-8") as f:
        table = re.findall(r'"(key-host-[a-z-]+)",\s*"([^"]*)"', f.read())
    keys = sorted({key for key, default in table if default})
    if not keys:
        raise SystemExit("no service hosts found in " + SERVICE_HOSTS_SOURCE)
    return keys


def make_user_db(data, offline=False):
    """The settings a pilot has once past the introduction, over the map of the demonstration; with
    `offline`, every outside service on a port of this computer that nothing listens on."""
    path = os.path.join(data, "user.db")
    if os.path.exists(path):
        return
    tables, version = user_schema()
    db = sqlite3.connect(path)
    for sql in tables:
        db.execute(sql)
    db.execute("PRAGMA user_version = %d" % version)
    settings = {
        "key-intro": "false",
        "key-signed": "true",
        "key-chart-v1": "Sectional",
        "key-current-plate-airport": "KBOS",
    }
    if offline:
        settings.update({key: OFFLINE_HOST for key in service_host_keys()})
    db.executemany("INSERT INTO settings (key, value) VALUES (?, ?)", settings.items())
    db.commit()
    db.close()


def route_points(navdb):
    points = []
    for ident, table in ROUTE:
        row = navdb.execute("SELECT ARPLatitude, ARPLongitude FROM %s WHERE LocationID = ?" % table,
                            (ident,)).fetchone()
        if row is None:
            raise SystemExit("%s is not in the navigation database" % ident)
        points.append((ident, float(row[0]), float(row[1])))
    return points


# --- projection -------------------------------------------------------------------------------------

def world_pixel(lat, lon, z):
    n = 256 * (1 << z)
    x = (lon + 180.0) / 360.0 * n
    r = math.radians(lat)
    y = (1.0 - math.log(math.tan(r) + 1.0 / math.cos(r)) / math.pi) / 2.0 * n
    return x, y


def tile_range(z):
    x0, y0 = world_pixel(REGION["north"], REGION["west"], z)
    x1, y1 = world_pixel(REGION["south"], REGION["east"], z)
    return int(x0 // 256), int(y0 // 256), int(x1 // 256), int(y1 // 256)


# --- chart tiles ------------------------------------------------------------------------------------

def mvg_text(s):
    return "'" + s.replace("\\", "\\\\").replace("'", "\\'") + "'"


class Canvas:
    """Drawing primitives of ImageMagick's vector format, in the pixels of one zoom's picture."""

    def __init__(self, z, tx0, ty0):
        self.z, self.ox, self.oy = z, tx0 * 256, ty0 * 256
        self.lines = []

    def xy(self, lat, lon):
        x, y = world_pixel(lat, lon, self.z)
        return x - self.ox, y - self.oy

    def add(self, *parts):
        self.lines.append(" ".join(parts))

    def style(self, stroke="none", fill="none", width=1.0):
        self.add("stroke", mvg_text(stroke), "fill", mvg_text(fill), "stroke-width", "%.2f" % width)

    def line(self, a, b):
        self.add("line", "%.1f,%.1f %.1f,%.1f" % (a + b))

    def circle(self, c, r):
        self.add("circle", "%.1f,%.1f %.1f,%.1f" % (c[0], c[1], c[0] + r, c[1]))

    def polygon(self, pts):
        self.add("polygon", " ".join("%.1f,%.1f" % p for p in pts))

    def text(self, at, s, size, colour, bold=False):
        self.add("font", mvg_text(FONT_BOLD if bold else FONT), "font-size", "%.1f" % size,
                 "stroke", "'none'", "fill", mvg_text(colour))
        self.add("text", "%.1f,%.1f" % at, mvg_text(s))


def nm_pixels(canvas, lat, nm):
    """Pixels of `nm` nautical miles north-south at the latitude."""
    _, y0 = canvas.xy(lat, 0)
    _, y1 = canvas.xy(lat + nm / 60.0, 0)
    return abs(y1 - y0)


def draw_chart(canvas, navdb):
    z = canvas.z
    detail = z - 6  # 0 at zoom 6 ... 4 at zoom 10
    # Graticule with ten-minute ticks.
    canvas.style("#6d7a8c", width=0.8)
    lat = math.floor(REGION["south"] * 2) / 2
    while lat <= REGION["north"] + 0.5:
        canvas.line(canvas.xy(lat, REGION["west"] - 1), canvas.xy(lat, REGION["east"] + 1))
        lat += 0.5
    lon = math.floor(REGION["west"] * 2) / 2
    while lon <= REGION["east"] + 0.5:
        canvas.line(canvas.xy(REGION["south"] - 1, lon), canvas.xy(REGION["north"] + 1, lon))
        lon += 0.5
    # Airspace: rings around the main airport and the special-use areas.
    kbos = navdb.execute("SELECT ARPLatitude, ARPLongitude FROM airports WHERE LocationID = 'KBOS'").fetchone()
    if kbos:
        c = canvas.xy(*kbos)
        canvas.style("#2c5aa0", width=1.0 + detail * 0.5)
        for nm in (10, 20, 30):
            canvas.circle(c, nm_pixels(canvas, kbos[0], nm))
    for name, slat, slon in navdb.execute("SELECT designator, lat, lon FROM saa"):
        c = canvas.xy(slat, slon)
        canvas.style("#2c5aa0", "#2c5aa022", width=1.0 + detail * 0.4)
        canvas.circle(c, nm_pixels(canvas, slat, 6))
        if detail >= 2:
            canvas.text((c[0] - 30, c[1]), name, 9 + detail * 2, "#2c5aa0", True)
    # Airways.
    rows = navdb.execute("SELECT name, CAST(sequence AS INTEGER) s, Latitude, Longitude FROM airways ORDER BY name, s")
    last = {}
    canvas.style("#5b7fa8", width=1.5 + detail * 0.5)
    for name, _, alat, alon in rows:
        p = canvas.xy(alat, alon)
        if name in last:
            canvas.line(last[name], p)
        last[name] = p
    # Obstacles.
    canvas.style("#243b63", width=1.2)
    for olat, olon, _ in navdb.execute("SELECT ARPLatitude, ARPLongitude, Height FROM obs"):
        x, y = canvas.xy(olat, olon)
        s = 3 + detail
        canvas.polygon([(x - s, y + s), (x, y - 2 * s), (x + s, y + s)])
    # Navaids: a compass rose.
    for ident, name, kind, nlat, nlon in navdb.execute(
            "SELECT LocationID, FacilityName, Type, ARPLatitude, ARPLongitude FROM nav"):
        c = canvas.xy(nlat, nlon)
        r = 6 + detail * 8
        if kind.startswith("VOR"):
            canvas.style("#2c5aa0", width=1.0 + detail * 0.3)
            canvas.circle(c, r)
            for deg in range(0, 360, 30):
                a = math.radians(deg)
                canvas.line((c[0] + r * math.sin(a), c[1] - r * math.cos(a)),
                            (c[0] + (r + 3 + detail) * math.sin(a), c[1] - (r + 3 + detail) * math.cos(a)))
        else:
            canvas.style("#9c4f96", "#9c4f9655", width=1.0)
            canvas.circle(c, 3 + detail)
        if detail >= 1:
            canvas.text((c[0] + r + 4, c[1] - r), "%s %s" % (name, ident), 9 + detail * 2.5, "#2c5aa0", True)
    # Fixes: small triangles.
    for ident, flat, flon in navdb.execute("SELECT LocationID, ARPLatitude, ARPLongitude FROM fix"):
        if ident.startswith("KB"):
            continue
        x, y = canvas.xy(flat, flon)
        s = 3 + detail
        canvas.style("#243b63", "#ffffff", width=1.0)
        canvas.polygon([(x - s, y + s), (x, y - s), (x + s, y + s)])
        if detail >= 2:
            canvas.text((x + s + 3, y + s), ident, 8 + detail * 2, "#243b63")
    # Airports: runways where the database has their ends, a circle and the name.
    for ident, name, dlid, alat, alon, elev in navdb.execute(
            "SELECT LocationID, FacilityName, DLID, ARPLatitude, ARPLongitude, ARPElevation FROM airports"):
        c = canvas.xy(alat, alon)
        colour = "#2c5aa0" if ident.startswith("K") else "#9c2a8c"
        canvas.style(colour, width=2 + detail * 0.6)
        canvas.circle(c, 5 + detail * 4)
        if detail >= 3:
            canvas.style(colour, width=2 + detail)
            for le_lat, le_lon, he_lat, he_lon in navdb.execute(
                    "SELECT LELatitude, LELongitude, HELatitude, HELongitude FROM airportrunways WHERE DLID = ?", (dlid,)):
                try:
                    canvas.line(canvas.xy(float(le_lat), float(le_lon)), canvas.xy(float(he_lat), float(he_lon)))
                except (TypeError, ValueError):
                    continue  # a runway without its ends is drawn as the circle alone
        if detail >= 1 or ident.startswith("K"):
            size = 9 + detail * 3
            canvas.text((c[0] + 8 + detail * 4, c[1] + 4), name.title(), size, colour, True)
            if detail >= 2:
                canvas.text((c[0] + 8 + detail * 4, c[1] + 6 + size), "%s %s" % (ident, elev), size * 0.85, colour)
    # The title block.
    x, y = canvas.xy(REGION["north"] - 0.05, REGION["west"] + 0.05)
    canvas.text((x, y + 20), "DEMONSTRATION CHART - NOT FOR NAVIGATION", 10 + detail * 3, "#8a1c1c", True)


def make_tiles(data, navdb):
    tiles_root = os.path.join(data, "tiles", SECTIONAL_INDEX)
    if os.path.isdir(tiles_root):
        shutil.rmtree(tiles_root)
    installed = []
    for z in ZOOMS:
        tx0, ty0, tx1, ty1 = tile_range(z)
        cols, rows = tx1 - tx0 + 1, ty1 - ty0 + 1
        canvas = Canvas(z, tx0, ty0)
        draw_chart(canvas, navdb)
        with tempfile.TemporaryDirectory() as work:
            subprocess.run(["convert", "-size", "%dx%d" % (cols * 256, rows * 256), "xc:#f3f0dc",
                            "-draw", "\n".join(canvas.lines), "-crop", "256x256", "+repage", "-quality", "82",
                            os.path.join(work, "tile_%d.webp")], check=True)
            for i in range(cols * rows):
                x = tx0 + i % cols
                y_from_top = ty0 + i // cols
                y = (1 << z) - 1 - y_from_top  # rows counted from the south
                rel = "tiles/%s/%d/%d/%d.webp" % (SECTIONAL_INDEX, z, x, y)
                dest = os.path.join(data, rel)
                os.makedirs(os.path.dirname(dest), exist_ok=True)
                shutil.move(os.path.join(work, "tile_%d.webp" % i), dest)
                installed.append(rel)
    with open(os.path.join(data, MANIFEST), "w", encoding="utf-8") as f:
        f.write(current_cycle(int(time.time() * 1000)) + "\n")
        f.write("\n".join(installed) + "\n")
    return len(installed)


# --- plates -----------------------------------------------------------------------------------------

def exif_user_comment(text):
    """A little-endian TIFF block with an EXIF sub-directory holding one ASCII user comment."""
    comment = b"ASCII\0\0\0" + text.encode("ascii")
    ifd0 = struct.pack("<H", 1) + struct.pack("<HHII", 0x8769, 4, 1, 26) + struct.pack("<I", 0)
    exif_ifd = struct.pack("<H", 1) + struct.pack("<HHII", 0x9286, 7, len(comment), 44) + struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", 8) + ifd0 + exif_ifd + comment


def png_with_exif(path, tiff):
    """Adds the EXIF block to a PNG file as the "Raw profile type exif" text chunk."""
    with open(path, "rb") as f:
        png = f.read()
    payload = b"Exif\0\0" + tiff
    hexed = payload.hex()
    body = "\nexif\n%8d\n" % len(payload) + "\n".join(hexed[i:i + 72] for i in range(0, len(hexed), 72)) + "\n"
    data = b"Raw profile type exif\0\0" + zlib.compress(body.encode("ascii"))
    chunk = struct.pack(">I", len(data)) + b"zTXt" + data
    chunk += struct.pack(">I", zlib.crc32(b"zTXt" + data) & 0xFFFFFFFF)
    end_of_header = 8 + 8 + 13 + 4  # signature, IHDR length and type, its data and check value
    with open(path, "wb") as f:
        f.write(png[:end_of_header] + chunk + png[end_of_header:])


def make_plate(path, title, airport, centre, half_span_deg, navdb, extra=None):
    """A north-up plate of the airport: its runways drawn to scale, geo-referenced as
    dx | dy | lon0 | lat0 (pixels per degree and the top-left corner)."""
    width, height = 1000, 1300
    lat0 = centre[0] + half_span_deg
    lon_span = half_span_deg * 2 * width / height / math.cos(math.radians(centre[0]))
    lon0 = centre[1] - lon_span / 2
    dx = width / lon_span
    dy = -height / (half_span_deg * 2)

    def xy(lat, lon):
        return (lon - lon0) * dx, (lat - lat0) * dy

    prims = ["stroke 'black' fill 'none' stroke-width 3", "rectangle 20,20 %d,%d" % (width - 20, height - 20)]
    prims.append("font '%s' font-size 34 stroke 'none' fill 'black'" % FONT_BOLD)
    prims.append("text 50,80 %s" % mvg_text(title))
    prims.append("font '%s' font-size 22" % FONT)
    prims.append("text 50,115 %s" % mvg_text("%s  -  DEMONSTRATION, NOT FOR NAVIGATION" % airport))
    dlid = navdb.execute("SELECT DLID FROM airports WHERE LocationID = ?", (airport,)).fetchone()[0]
    for le, he, le_lat, le_lon, he_lat, he_lon in navdb.execute(
            "SELECT LEIdent, HEIdent, LELatitude, LELongitude, HELatitude, HELongitude FROM airportrunways WHERE DLID = ?",
            (dlid,)):
        try:
            a, b = xy(float(le_lat), float(le_lon)), xy(float(he_lat), float(he_lon))
        except (TypeError, ValueError):
            continue
        prims.append("stroke '#222222' stroke-width 18 line %.1f,%.1f %.1f,%.1f" % (a + b))
        prims.append("font-size 26 stroke 'none' fill '#b00000'")
        prims.append("text %.1f,%.1f %s" % (a[0] - 20, a[1] + 40, mvg_text(le)))
        prims.append("text %.1f,%.1f %s" % (b[0] - 20, b[1] - 20, mvg_text(he)))
    # Latitude and longitude ticks every minute along the frame.
    prims.append("stroke 'black' stroke-width 2 font-size 16")
    minute = 1 / 60.0
    lat = math.ceil((lat0 - half_span_deg * 2) / minute) * minute
    while lat < lat0:
        _, y = xy(lat, lon0)
        prims.append("line 20,%.1f 45,%.1f" % (y, y))
        lat += minute
    lon = math.ceil(lon0 / minute) * minute
    while lon < lon0 + lon_span:
        x, _ = xy(lat0, lon)
        prims.append("line %.1f,%d %.1f,%d" % (x, height - 45, x, height - 20))
        lon += minute
    for line in extra or []:
        prims.append(line)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["convert", "-size", "%dx%d" % (width, height), "xc:white", "-draw", "\n".join(prims),
                        "-strip", "-depth", "8", "-type", "TrueColor", "PNG24:" + path], check=True)
    png_with_exif(path, exif_user_comment("%r|%r|%r|%r" % (dx, dy, lon0, lat0)))


def make_csup_page(path, airport, navdb):
    name, elev, ctaf = navdb.execute(
        "SELECT FacilityName, ARPElevation, CTAFFrequency FROM airports WHERE LocationID = ?", (airport,)).fetchone()
    lines = [name, "%s  ELEV %s" % (airport, elev), "CTAF %s" % (ctaf or "-")]
    lines += ["%s %s" % row for row in navdb.execute(
        "SELECT f.Type, f.Freq FROM airportfreq f JOIN airports a ON a.DLID = f.DLID WHERE a.LocationID = ?", (airport,))]
    lines.append("DEMONSTRATION PAGE - NOT FOR NAVIGATION")
    prims = ["font '%s' font-size 28 stroke 'none' fill 'black'" % FONT]
    for i, line in enumerate(lines):
        prims.append("text 40,%d %s" % (70 + 42 * i, mvg_text(line)))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["convert", "-size", "900x1200", "xc:white", "-draw", "\n".join(prims), "PNG24:" + path],
                   check=True)


def make_plates(data, navdb):
    made = 0
    for airport, half_span in (("KBOS", 0.022), ("KBED", 0.012)):
        lat, lon, faa = navdb.execute(
            "SELECT ARPLatitude, ARPLongitude, FaaID FROM airports WHERE LocationID = ?", (airport,)).fetchone()
        make_plate(os.path.join(data, "plates", faa, "AIRPORT DIAGRAM.png"), "AIRPORT DIAGRAM", airport,
                   (lat, lon), half_span, navdb)
        made += 1
    # An approach plate of KBOS over a wider area, with its final approach course.
    lat, lon = navdb.execute("SELECT ARPLatitude, ARPLongitude FROM airports WHERE LocationID = 'KBOS'").fetchone()
    make_plate(os.path.join(data, "plates", "BOS", "ILS OR LOC RWY 04R.png"), "ILS or LOC RWY 04R", "KBOS",
               (lat - 0.05, lon - 0.04), 0.12, navdb)
    made += 1
    make_csup_page(os.path.join(data, "afd", "BOS", "CSUP-BOS.png"), "KBOS", navdb)
    return made + 1


# --- the flight -------------------------------------------------------------------------------------

class Flight:
    """Positions along a closed route of straight legs (short enough for plane geometry in degrees
    scaled by the latitude), flown at a constant speed."""

    def __init__(self, points, speed_kt):
        self.points = points
        self.speed_kt = speed_kt
        self.legs = []
        for (_, la, oa), (_, lb, ob) in zip(points, points[1:]):
            k = math.cos(math.radians((la + lb) / 2))
            dn, de = (lb - la) * 60, (ob - oa) * 60 * k
            self.legs.append((la, oa, lb, ob, math.hypot(dn, de), math.degrees(math.atan2(de, dn)) % 360))
        self.length_nm = sum(leg[4] for leg in self.legs)

    def at(self, seconds, offset_nm=0.0):
        """Latitude, longitude and true track `seconds` into the flight (looping)."""
        d = (seconds * self.speed_kt / 3600.0 + offset_nm) % self.length_nm
        for la, oa, lb, ob, length, track in self.legs:
            if d <= length:
                f = d / length if length else 0
                return la + (lb - la) * f, oa + (ob - oa) * f, track
            d -= length
        la, oa, lb, ob, _, track = self.legs[-1]
        return lb, ob, track


def turn_rate(flight, t):
    """Degrees a second of track change around `t`, for the bank angle of the attitude report."""
    a = flight.at(t - 1)[2]
    b = flight.at(t + 1)[2]
    return ((b - a + 540) % 360 - 180) / 2


def make_track(data, flight):
    for old in os.listdir(data):
        if old.startswith("track_") and old.endswith(".kml"):
            with open(os.path.join(data, old), encoding="utf-8", errors="replace") as f:
                if "<name>Demonstration flight</name>" in f.read():
                    os.remove(os.path.join(data, old))
    start = datetime.datetime.now().replace(microsecond=0) - datetime.timedelta(days=1)
    name = "track_" + start.strftime("%Y_%B_%d@%H_%M_%S") + ".kml"
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<kml xmlns="http://www.opengis.net/kml/2.2">', "  <Document>",
           "    <name>Demonstration flight</name>",
           "    <description>%s</description>" % " ".join(p[0] for p in flight.points),
           "    <ExtendedData>", '      <Data name="time">', "        <value>%s</value>" % start.isoformat(),
           "      </Data>", "    </ExtendedData>"]
    seconds = int(flight.length_nm / flight.speed_kt * 3600)
    for t in range(0, seconds, 20):
        lat, lon, _ = flight.at(t)
        when = (start + datetime.timedelta(seconds=t)).astimezone(datetime.timezone.utc)
        out += ["    <Placemark>", "      <description>speed=%d</description>" % flight.speed_kt, "      <timestamp>",
                "        <when>%s</when>" % when.strftime("%Y-%m-%dT%H:%M:%S.000Z"), "      </timestamp>",
                "      <ExtendedData/>", "      <Point>", "        <altitudeMode>absolute</altitudeMode>",
                "        <coordinates>%.6f,%.6f,%.1f</coordinates>" % (lon, lat, ALTITUDE_FT * 0.3048),
                "      </Point>", "    </Placemark>"]
    out += ["  </Document>", "</kml>", ""]
    with open(os.path.join(data, name), "w", encoding="utf-8") as f:
        f.write("\n".join(out))


def make_folder(folder, fresh=False, offline=False):
    p = paths(folder)
    if fresh and os.path.isdir(p["home"]):
        shutil.rmtree(p["home"])
    for key in ("data", "config", "share", "cache"):
        os.makedirs(p[key], exist_ok=True)
    with open(os.path.join(p["config"], "user-dirs.dirs"), "w", encoding="utf-8") as f:
        f.write('XDG_DOCUMENTS_DIR="$HOME/Documents"\n')
    navdb = make_navdb(p["data"])
    points = route_points(navdb)
    make_user_db(p["data"], offline)
    tiles = make_tiles(p["data"], navdb)
    plates = make_plates(p["data"], navdb)
    make_track(p["data"], Flight(points, SPEED_KT))
    navdb.close()
    print("demonstration folder %s: %d chart tiles, %d plate pages, a recorded flight" % (p["home"], tiles, plates))


def is_made(folder):
    data = paths(folder)["data"]
    return all(os.path.exists(os.path.join(data, f)) for f in ("main.db", "user.db", MANIFEST))


# --- the replay -------------------------------------------------------------------------------------

def uplink_frames():
    if not os.path.exists(SHARED_UPLINKS):
        return []
    with open(SHARED_UPLINKS, "rb") as f:
        data = f.read()
    return [b"\x7e" + part + b"\x7e" for part in data.split(b"\x7e") if part]


def replay(folder, host="127.0.0.1", stop=None, seconds=None):
    """Sends the flight as a receiver would until `stop` is set or `seconds` have passed."""
    navdb = sqlite3.connect(os.path.join(paths(folder)["data"], "main.db"))
    flight = Flight(route_points(navdb), SPEED_KT)
    navdb.close()
    uplinks = uplink_frames()
    if not uplinks:
        print("no FIS-B captures at %s: flying without uplinks" % os.path.normpath(SHARED_UPLINKS))
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    start = time.monotonic()
    tick = 0
    next_uplink = 0
    print("flying %s (%.0f nm at %d kt) to %s:4000" % (" ".join(p[0] for p in flight.points), flight.length_nm,
                                                       SPEED_KT, host))
    while not (stop and stop.is_set()) and (seconds is None or tick < seconds):
        t = float(tick)
        lat, lon, track = flight.at(t)
        bank = max(-25.0, min(25.0, turn_rate(flight, t) * 8))
        heartbeat = rs.frame(0x00, bytes([0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02]))
        own = rs.frame(0x0A, rs.report(OWN_ADDRESS, lat, lon, ALTITUDE_FT, True, SPEED_KT, 0, track, "N172DM"))
        attitude = rs.frame(0x4C, rs.ahrs(bank, 2.5, track, SPEED_KT - 8, ALTITUDE_FT, 0))
        # One target flies the route 6 nm ahead and 500 ft above; one circles the aircraft 4 nm out,
        # 700 ft below, once every four minutes.
        t1lat, t1lon, t1track = flight.at(t, offset_nm=6.0)
        a = t * 2 * math.pi / 240
        t2lat = lat + 4 / 60.0 * math.cos(a)
        t2lon = lon + 4 / 60.0 * math.sin(a) / math.cos(math.radians(lat))
        t2track = (math.degrees(a) + 90) % 360
        traffic = (rs.frame(0x14, rs.report(TRAFFIC[0][0], t1lat, t1lon, ALTITUDE_FT + 500, True, SPEED_KT, 0,
                                            t1track, TRAFFIC[0][1]))
                   + rs.frame(0x14, rs.report(TRAFFIC[1][0], t2lat, t2lon, ALTITUDE_FT - 700, True, 100, 0, t2track,
                                              TRAFFIC[1][1], emitter=7)))
        sock.sendto(heartbeat + own + attitude + traffic, (host, 4000))
        # Uplinks are spread over the second, five of them.
        for i in range(5):
            if uplinks:
                sock.sendto(uplinks[next_uplink % len(uplinks)], (host, 43211))
                next_uplink += 1
            wait = start + tick + (i + 1) / 5.0 - time.monotonic()
            if wait > 0:
                if stop:
                    if stop.wait(wait):
                        break
                else:
                    time.sleep(wait)
        tick += 1
    sock.close()


# --- the program ------------------------------------------------------------------------------------

def start_program(folder, program=None):
    env = dict(os.environ)
    env.update(program_environment(folder))
    command = [program] if program else ["bash", os.path.join(TOOLS, "run.sh")]
    return subprocess.Popen(command, env=env, cwd=ROOT)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", nargs="?", default="fly", choices=["fly", "make", "replay", "env"])
    parser.add_argument("--folder", default=os.path.join(ROOT, "build", "demo"))
    parser.add_argument("--fresh", action="store_true", help="make the folder anew")
    parser.add_argument("--offline", action="store_true",
                        help="with a new folder: no outside service is reached (weather, map tiles and the rest go to "
                             + OFFLINE_HOST + ")")
    parser.add_argument("--program", help="start this program instead of building and starting through run.sh")
    parser.add_argument("--seconds", type=int, help="replay only this long")
    args = parser.parse_args()

    if args.mode == "env":
        for k, v in program_environment(args.folder).items():
            print("%s=%s" % (k, v))
        return 0
    if args.mode == "fly" and not args.program:
        # What making the folder needs (ImageMagick) comes with the program's packages.
        setup = ["bash", os.path.join(TOOLS, "setup.sh")]
        subprocess.run(setup if os.geteuid() == 0 else ["sudo"] + setup, check=True)
    if args.mode == "make" or args.fresh or (args.mode == "fly" and not is_made(args.folder)):
        make_folder(args.folder, args.fresh, args.offline)
    if args.mode == "make":
        return 0
    if not is_made(args.folder):
        raise SystemExit("no demonstration folder at %s: run tools/demo.py make" % args.folder)
    try:
        if args.mode == "replay":
            replay(args.folder, seconds=args.seconds)
            return 0
        child = start_program(args.folder, args.program)
        print('once the map shows, press "Center" to bring it to the aircraft')
        stop = threading.Event()
        flying = threading.Thread(target=replay, args=(args.folder,), kwargs={"stop": stop, "seconds": args.seconds},
                                  daemon=True)
        flying.start()
        code = child.wait()
        stop.set()
        flying.join()
        return code
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main())
