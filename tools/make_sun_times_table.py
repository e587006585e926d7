#!/usr/bin/python3
"""Writes tests/fixtures/sun_times.csv: sunrise and sunset from an independent ephemeris (PyEphem,
Debian package python3-ephem) for the twilight calculator's test.

Each row: latitude, longitude, the instant asked about (ms since the epoch, UTC), then the sunrise
and sunset (ms, UTC) of the solar day whose noon lies nearest to that instant, with the sun's centre
on a 0-degree horizon and no refraction: the horizon the calculator uses, so the rows differ from it
only by the precision of its formula. The standard sunrise (upper limb, 34' refraction) follows in
the last two columns, to show the size of the difference the horizon alone makes.

Run from the repository root: tools/make_sun_times_table.py > tests/fixtures/sun_times.csv
"""
import datetime
import ephem

PLACES = [
    (38.0, -97.0), (47.45, -122.31), (21.32, -157.92), (61.17, -150.0), (0.0, 0.0),
    (-33.95, 151.18), (51.47, -0.45), (64.8, -147.7), (35.2, -97.5), (-54.8, -68.3),
    (25.8, -80.3), (40.64, -73.78),
]
INSTANTS = [
    "2024-01-25 09:00:00", "2024-03-20 18:00:00", "2024-06-21 03:00:00", "2024-09-22 12:00:00",
    "2024-12-21 20:00:00", "2025-07-04 15:30:00", "2026-02-10 06:00:00", "2031-11-11 23:00:00",
]


def ms(d):
    return int(round((ephem.Date(d).datetime().replace(tzinfo=datetime.timezone.utc).timestamp()) * 1000))


def events(lat, lon, when, center_zero):
    o = ephem.Observer()
    o.lat, o.lon = str(lat), str(lon)
    o.elevation = 0
    if center_zero:
        o.pressure = 0
        o.horizon = "0"
    else:
        o.pressure = 0
        o.horizon = "-0:34"
    sun = ephem.Sun()
    o.date = when
    prev_noon = o.previous_transit(sun)
    next_noon = o.next_transit(sun)
    noon = prev_noon if abs(when - prev_noon) <= abs(next_noon - when) else next_noon
    o.date = noon
    rise = o.previous_rising(sun, use_center=center_zero)
    o.date = noon
    set_ = o.next_setting(sun, use_center=center_zero)
    return ms(rise), ms(set_)


print("latitude,longitude,now_ms,sunrise_ms,sunset_ms,standard_sunrise_ms,standard_sunset_ms")
for lat, lon in PLACES:
    for text in INSTANTS:
        when = ephem.Date(text)
        try:
            rise, set_ = events(lat, lon, when, True)
            srise, sset = events(lat, lon, when, False)
        except (ephem.AlwaysUpError, ephem.NeverUpError):
            continue
        print(f"{lat},{lon},{ms(when)},{rise},{set_},{srise},{sset}")
