#!/usr/bin/env python3
"""Writes a national-size navigation database for the benchmarks.

About 20,000 airports with runways, frequencies and weather stations, 3,000 navaids, 70,000 fixes,
airways, procedures, the one-degree geo cells, special-use airspace and obstacles, spread over the
continental United States with a fixed seed, in the tables and columns the app reads (numbers that
the downloaded file stores as text are text here too). A few known identifiers (KBOS, BOS, BOSOX,
V16) are always present so that benchmarks can search for them.

    tools/make_national_navdb.py OUT.db

    tools/make_national_navdb.py --no-indexes OUT.db

Runs in a few seconds. The indexes are only those a downloaded file plausibly has (identifiers and
row keys); --no-indexes writes none at all, the worst case the queries must still stand. The file is
otherwise like the tests' fixture (tests/fixtures/navdb.sql).
"""

import os
import random
import sqlite3
import string
import sys

AIRPORTS = 20000
NAVAIDS = 3000
FIXES = 70000
AIRWAYS = 1200
PROCEDURE_AIRPORTS = 2500
OBSTACLES = 60000
SAAS = 1200

LAT = (24.5, 49.0)
LON = (-124.8, -67.0)

SCHEMA = """
CREATE TABLE airports (LocationID TEXT, FacilityName TEXT, Type TEXT, ARPLatitude REAL, ARPLongitude REAL,
  ARPElevation TEXT, DLID TEXT, CTAFFrequency TEXT, UNICOMFrequencies TEXT, FaaID TEXT, State TEXT);
CREATE TABLE airportfreq (DLID TEXT, Type TEXT, Freq TEXT);
CREATE TABLE airportrunways (DLID TEXT, Length TEXT, Width TEXT, Surface TEXT, LEIdent TEXT, HEIdent TEXT,
  LELatitude TEXT, LELongitude TEXT, HELatitude TEXT, HELongitude TEXT, LEHeadingT TEXT, LEPattern TEXT,
  HEPattern TEXT, LELights TEXT, HELights TEXT, LEILS TEXT, HEILS TEXT, LEVGSI TEXT, HEVGSI TEXT);
CREATE TABLE awos (DLID TEXT, Type TEXT, Frequency1 TEXT, Telephone1 TEXT);
CREATE TABLE nav (LocationID TEXT, FacilityName TEXT, Type TEXT, ARPLatitude REAL, ARPLongitude REAL,
  Elevation TEXT, Hiwas TEXT, Class TEXT);
CREATE TABLE fix (LocationID TEXT, FacilityName TEXT, Type TEXT, ARPLatitude REAL, ARPLongitude REAL);
CREATE TABLE airways (name TEXT, sequence TEXT, Latitude REAL, Longitude REAL);
CREATE TABLE cifp_sid_star_app (airport_identifier TEXT, sid_star_approach_identifier TEXT,
  transition_identifier TEXT, sequence_number TEXT, fix_identifier TEXT);
CREATE TABLE geo (Latitude INTEGER, Longitude INTEGER, height REAL, declination REAL);
CREATE TABLE saa (designator TEXT, name TEXT, FreqTx TEXT, FreqRx TEXT, day TEXT, upperlimit TEXT,
  lowerlimit TEXT, begintime TEXT, endtime TEXT, beginday TEXT, endday TEXT, lat REAL, lon REAL);
CREATE TABLE obs (ARPLatitude REAL, ARPLongitude REAL, Height REAL);
"""

# What a downloaded database plausibly carries: indexes on the identifiers and on the row keys
# (airport DLID, the geo cell), nothing made for one query (no coordinate or covering indexes).
INDEXES = """
CREATE INDEX airports_id ON airports (LocationID);
CREATE INDEX airports_dlid ON airports (DLID);
CREATE INDEX airportfreq_dlid ON airportfreq (DLID);
CREATE INDEX airportrunways_dlid ON airportrunways (DLID);
CREATE INDEX awos_dlid ON awos (DLID);
CREATE INDEX nav_id ON nav (LocationID);
CREATE INDEX fix_id ON fix (LocationID);
CREATE INDEX airways_name ON airways (name);
CREATE INDEX cifp_airport ON cifp_sid_star_app (airport_identifier);
CREATE INDEX geo_cell ON geo (Latitude, Longitude);
"""


def point(rng):
    return round(rng.uniform(*LAT), 6), round(rng.uniform(*LON), 6)


def letters(rng, n):
    return "".join(rng.choice(string.ascii_uppercase) for _ in range(n))


def unique(rng, taken, make):
    while True:
        v = make()
        if v not in taken:
            taken.add(v)
            return v


def main():
    args = sys.argv[1:]
    indexes = "--no-indexes" not in args
    args = [a for a in args if a != "--no-indexes"]
    if len(args) != 1:
        sys.exit("usage: make_national_navdb.py [--no-indexes] OUT.db")
    out = args[0]
    tmp = out + ".part"
    if os.path.exists(tmp):
        os.remove(tmp)
    rng = random.Random(2401)
    db = sqlite3.connect(tmp)
    db.executescript("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;" + SCHEMA)

    # Airports: about a quarter with "K" and three letters, the others like 2B2 or MA12.
    ids = {"KBOS"}
    airports, freqs, runways, awos = [], [], [], []
    airports_at = []
    for i in range(AIRPORTS):
        if i == 0:
            ident, (lat, lon) = "KBOS", (42.3629444, -71.0063889)
        elif i % 4 == 0:
            ident, (lat, lon) = unique(rng, ids, lambda: "K" + letters(rng, 3)), point(rng)
        else:
            alnum = string.ascii_uppercase + string.digits
            ident = unique(rng, ids, lambda: rng.choice(string.digits) + rng.choice(alnum) + rng.choice(string.digits)
                           if rng.random() < 0.5 else letters(rng, 2) + "".join(rng.choice(string.digits) for _ in range(2)))
            lat, lon = point(rng)
        kind = "AIRPORT" if i % 10 < 8 else rng.choice(["HELIPORT", "SEAPLANE BAS", "ULTRALIGHT", "GLIDERPORT"])
        dlid = "D%05d" % i
        airports.append((ident, "FIELD %d" % i, kind, lat, lon, str(rng.randint(0, 9000)), dlid,
                         "122.%d" % rng.randint(700, 975) if rng.random() < 0.6 else "", "122.95",
                         ident[1:] if ident.startswith("K") else ident, "XX"))
        airports_at.append((ident, lat, lon, dlid))
        for _ in range(rng.choice([1, 1, 2, 2, 3])):
            le = rng.randint(1, 18)
            heading = le * 10 + rng.uniform(-5, 5)
            runways.append((dlid, str(rng.choice([1800, 2500, 3200, 4000, 5000, 6500, 8000, 10000])), "75", "ASPH",
                            "%02d" % le, "%02d" % (le + 18), str(lat), str(lon), str(lat + 0.01), str(lon + 0.01),
                            "%.1f" % heading, "", "Y" if rng.random() < 0.2 else "", "", "", "", "", "", ""))
        if kind == "AIRPORT" and rng.random() < 0.4:
            freqs.append((dlid, "LCL/P", "118.%d" % rng.randint(0, 975)))
            freqs.append((dlid, "GND/P", "121.%d" % rng.randint(600, 975)))
            freqs.append((dlid, "D-ATIS", "127.%d" % rng.randint(0, 975)))
        if rng.random() < 0.2:
            awos.append((dlid, "AWOS-3", "119.%d" % rng.randint(0, 975), "555-0100"))
    db.executemany("INSERT INTO airports VALUES (?,?,?,?,?,?,?,?,?,?,?)", airports)
    db.executemany("INSERT INTO airportrunways VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", runways)
    db.executemany("INSERT INTO airportfreq VALUES (?,?,?)", freqs)
    db.executemany("INSERT INTO awos VALUES (?,?,?,?)", awos)

    # Navaids: three letters, some used twice far apart as in the real data.
    navs, nav_ids = [("BOS", "BOSTON", "VOR/DME", 42.3574, -70.9896, "17", "N", "H-VORW/DME")], ["BOS"]
    taken = {"BOS"}
    for i in range(NAVAIDS - 1):
        ident = letters(rng, 3) if i % 20 else rng.choice(nav_ids)
        if ident in taken and i % 20:
            ident = unique(rng, taken, lambda: letters(rng, 3))
        taken.add(ident)
        nav_ids.append(ident)
        lat, lon = point(rng)
        navs.append((ident, "NAVAID %d" % i, rng.choice(["VOR", "VORTAC", "VOR/DME", "NDB", "NDB/DME", "TACAN", "VOT"]),
                     lat, lon, str(rng.randint(0, 8000)), "N", "H-VORW"))
    db.executemany("INSERT INTO nav VALUES (?,?,?,?,?,?,?,?)", navs)

    # Fixes: five letters.
    fix_ids = {"BOSOX"}
    fixes = [("BOSOX", "BOSOX", "YRNAV-WP", 42.4, -70.8)]
    for _ in range(FIXES - 1):
        ident = unique(rng, fix_ids, lambda: letters(rng, 5))
        lat, lon = point(rng)
        fixes.append((ident, ident, rng.choice(["YREP-PT", "YRNAV-WP", "NRPT", "YWAYPOINT", "NAWY-INTXN"]), lat, lon))
    db.executemany("INSERT INTO fix VALUES (?,?,?,?,?)", fixes)
    fix_names = [f[0] for f in fixes]

    # Airways: 5 to 30 points each, sequences as text.
    airway_rows = []
    names = ["V16"] + ["%s%d" % (rng.choice("VJTQ"), n) for n in range(1, AIRWAYS)]
    for name in dict.fromkeys(names):
        lat, lon = point(rng)
        for k in range(rng.randint(5, 30)):
            airway_rows.append((name, str(10 * (k + 1)), lat + 0.3 * k, lon + 0.4 * k))
    db.executemany("INSERT INTO airways VALUES (?,?,?,?)", airway_rows)

    # Procedures of the first airports: approaches, a SID with transitions; columns padded.
    procedures = []
    for ident, _, _, _ in airports_at[:PROCEDURE_AIRPORTS]:
        padded = ident.ljust(6)
        for proc in ("I%02dR" % rng.randint(1, 36), "R%02d" % rng.randint(1, 36), letters(rng, 5) + "2"):
            for transition in ("     ", letters(rng, 5)):
                for k in range(rng.randint(3, 8)):
                    procedures.append((padded, proc.ljust(6), transition, "%03d" % (10 * (k + 1)),
                                       rng.choice(fix_names).ljust(5)))
    db.executemany("INSERT INTO cifp_sid_star_app VALUES (?,?,?,?,?)", procedures)

    db.executemany("INSERT INTO geo VALUES (?,?,?,?)",
                   ((lat, lon, round(-30 + lat * 0.3, 2), round(-lon / 10.0 - 5, 2))
                    for lat in range(-90, 91) for lon in range(-180, 181)))

    saas = []
    for i in range(SAAS):
        lat, lon = point(rng)
        saas.append(("R-%04d" % i, "AREA %d" % i, "", "", "Times and altitudes. By NOTAM", "5000", "SFC", "", "", "",
                     "", lat, lon))
    db.executemany("INSERT INTO saa VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)", saas)
    db.executemany("INSERT INTO obs VALUES (?,?,?)",
                   ((*point(rng), rng.randint(200, 2000)) for _ in range(OBSTACLES)))

    if indexes:
        db.executescript(INDEXES)
    db.commit()
    db.close()
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
