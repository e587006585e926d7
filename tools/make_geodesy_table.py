#!/usr/bin/env python3
"""Writes the independent geodesy reference tables for the geodesy tests.

The reference is GeographicLib's GeodSolve (Debian package geographiclib-tools), which solves the
geodesic problems on WGS-84 exactly (to nanometres), by a method other than Vincenty's series.

  tests/fixtures/geodesy_inverse.csv  lat1,lon1,lat2,lon2,s12_m,expect
  tests/fixtures/geodesy_direct.csv   lat1,lon1,azi1,s12_m,lat2,lon2

`expect` is "distance" where Vincenty's inverse iteration converges, and "no-convergence" for the
nearly antipodal pairs, chosen by hand, where its longitude iteration is known not to settle within
200 steps; the program answers the fixed distance 12450 there. GeodSolve's distance is still given.

Run from the source root:  tools/make_geodesy_table.py
"""
import os
import random
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures")

# Nearly antipodal pairs where Vincenty's inverse does not converge.
NO_CONVERGENCE = [
    (0, 0, 0.5, 179.7),
    (0, 0, 0, 179.5),
    (0, 0, 0, 179.9),
    (0, 0, 0.1, 179.9),
    (10, 20, -10, -160.2),
    (0, 0, -0.2, 179.8),
    (30, 0, -30, 179.5),
    (0, 0, 0.3, -179.6),
    (5, 100, -5.2, -80.3),
    (40, -75, -40, 104.9),
    (89.99, 45, -89.99, -135),
]

# Hand-picked pairs: coincident, short legs, along the equator and a meridian, across the
# antimeridian, near the poles, and nearly antipodal pairs that still converge.
FIXED = [
    (0, 0, 0, 0),
    (40.6413, -73.7781, 40.6413, -73.7781),
    (40.6413, -73.7781, 33.9416, -118.4085),
    (51.4700, -0.4543, 40.6413, -73.7781),
    (47.4502, -122.3088, 47.4602, -122.3088),
    (47.4502, -122.3088, 47.4502, -122.2988),
    (0, 0, 0, 1),
    (0, 0, 1, 0),
    (0, 0, 0, 90),
    (0, 179.5, 0, -179.5),
    (64.8, 179.9, 65.2, -179.8),
    (89.9, 0, 89.9, 180),
    (-89.5, 10, -89.5, -170),
    (0, 0, 0.5, 179.5),
    (0, 0, 1, 179),
    (20, 0, -21, 178),
    (-33.9461, 151.1772, 51.4700, -0.4543),
    (61.1743, -149.9962, 21.3187, -157.9225),
    (38, -97, 38, -96.999),
]


def geodsolve(args, lines):
    out = subprocess.run(["GeodSolve", *args], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         check=True).stdout
    return [l.split() for l in out.strip().splitlines()]


def fmt(x):
    return repr(float(x))


def main():
    rnd = random.Random(20240125)
    pairs = list(FIXED)
    for _ in range(120):  # anywhere on the globe
        pairs.append((round(rnd.uniform(-89.9, 89.9), 6), round(rnd.uniform(-180, 180), 6),
                      round(rnd.uniform(-89.9, 89.9), 6), round(rnd.uniform(-180, 180), 6)))
    for _ in range(60):  # the legs a pilot flies: up to about 5 degrees
        lat, lon = rnd.uniform(-70, 70), rnd.uniform(-180, 180)
        lat2 = max(-89.9, min(89.9, lat + rnd.uniform(-5, 5)))
        lon2 = lon + rnd.uniform(-5, 5)
        lon2 = (lon2 + 540) % 360 - 180
        pairs.append((round(lat, 6), round(lon, 6), round(lat2, 6), round(lon2, 6)))
    kinds = ["distance"] * len(pairs) + ["no-convergence"] * len(NO_CONVERGENCE)
    pairs += NO_CONVERGENCE

    solved = geodsolve(["-i", "-p", "6"], ["%r %r %r %r" % p for p in pairs])
    with open(os.path.join(OUT, "geodesy_inverse.csv"), "w") as f:
        f.write("lat1,lon1,lat2,lon2,s12_m,expect\n")
        for p, (_azi1, _azi2, s12), kind in zip(pairs, solved, kinds):
            f.write(",".join([fmt(p[0]), fmt(p[1]), fmt(p[2]), fmt(p[3]), s12, kind]) + "\n")

    direct = [(38, -97, 0, 10000), (38, -97, 90, 185200), (0, 0, 45, 1000000), (0, 179.9, 90, 50000),
              (-45, 0, 180, 1234567.891), (60, 20, 270, 1), (0, 0, 270, 15000000)]
    for _ in range(60):
        direct.append((round(rnd.uniform(-80, 80), 6), round(rnd.uniform(-180, 180), 6),
                       round(rnd.uniform(0, 360), 6), round(rnd.uniform(1, 2000000), 3)))
    solved = geodsolve(["-p", "9"], ["%r %r %r %r" % d for d in direct])
    with open(os.path.join(OUT, "geodesy_direct.csv"), "w") as f:
        f.write("lat1,lon1,azi1,s12_m,lat2,lon2\n")
        for d, (lat2, lon2, _azi2) in zip(direct, solved):
            f.write(",".join([fmt(d[0]), fmt(d[1]), fmt(d[2]), fmt(d[3]), lat2, lon2]) + "\n")
    print("wrote", len(pairs), "inverse and", len(direct), "direct cases", file=sys.stderr)


if __name__ == "__main__":
    main()
