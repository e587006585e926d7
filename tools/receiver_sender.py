#!/usr/bin/env python3
"""Sends what an outside receiver would, to test the flight bag without hardware.

  receiver_sender.py gdl90 [--port 4000]     own-ship, attitude and one traffic target, circling, 1 Hz
  receiver_sender.py nmea  [--port 49002]    GGA and RMC of the same circle, 1 Hz
  receiver_sender.py replay FILE [--port N] [--rate R]
        FILE ending in .gdl90: its frames (0x7E ... 0x7E), one datagram each, R a second (default 10)
        any other FILE: an NMEA log, one line per datagram ("#" lines skipped), R a second (default 10)

Datagrams go to 127.0.0.1 unless --host says otherwise.
"""

import argparse
import math
import socket
import struct
import sys
import time

CENTRE = (37.32, -121.76)  # degrees
RADIUS_DEG = 0.05
SPEED_KT = 100
ALTITUDE_FT = 3500


def _crc_table():
    table = []
    for i in range(256):
        crc = i << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
        table.append(crc)
    return table


CRC_TABLE = _crc_table()


def crc16(data: bytes) -> int:
    """The GDL 90 frame check: over id and payload, table-driven, the byte XORed in after the shift."""
    crc = 0
    for b in data:
        crc = (CRC_TABLE[crc >> 8] ^ (crc << 8) ^ b) & 0xFFFF
    return crc


def frame(message_id: int, payload: bytes) -> bytes:
    body = bytes([message_id]) + payload
    crc = crc16(body)
    body += bytes([crc & 0xFF, crc >> 8])
    out = bytearray([0x7E])
    for b in body:
        if b in (0x7E, 0x7D):
            out += bytes([0x7D, b ^ 0x20])
        else:
            out.append(b)
    out.append(0x7E)
    return bytes(out)


def angle24(degrees: float) -> bytes:
    v = int(round(degrees / (180.0 / (1 << 23)))) & 0xFFFFFF
    return v.to_bytes(3, "big")


def report(address: int, lat: float, lon: float, alt_ft: float, airborne: bool, speed_kt: float,
           vs_fpm: float, track: float, call_sign: str = "", emitter: int = 1) -> bytes:
    alt = 0xFFF if alt_ft is None else max(0, min(0xFFE, int(round((alt_ft + 1000) / 25))))
    misc = 0x09 if airborne else 0x01  # air/ground, true track
    hv = max(0, min(0xFFE, int(round(speed_kt))))
    vv = int(round(vs_fpm / 64)) & 0xFFF
    p = bytearray([0x00])
    p += address.to_bytes(3, "big") + angle24(lat) + angle24(lon)
    p += bytes([alt >> 4, ((alt & 0x0F) << 4) | misc, 0xA9])
    p += bytes([hv >> 4, ((hv & 0x0F) << 4) | (vv >> 8), vv & 0xFF])
    p += bytes([int(track / 1.40625) & 0xFF, emitter])
    p += call_sign.encode("ascii")[:8].ljust(8, b" ") + b"\x00"
    return bytes(p)


def ahrs(roll: float, pitch: float, heading: float, airspeed: float, alt_ft: float, vs_fpm: float) -> bytes:
    def s16(v):
        return struct.pack(">h", int(round(v)))
    return (bytes([0x45, 0x01, 0x00]) + s16(roll * 10) + s16(pitch * 10) + s16(heading * 10) + s16(0)
            + s16(30) + s16(0x7FFF) + s16(airspeed * 10) + struct.pack(">H", int(alt_ft + 5000)) + s16(vs_fpm))


def circle(t: float):
    """Position and track on a circle flown at SPEED_KT."""
    circumference_nm = 2 * math.pi * RADIUS_DEG * 60
    a = 2 * math.pi * (t * SPEED_KT / 3600) / circumference_nm
    lat = CENTRE[0] + RADIUS_DEG * math.cos(a)
    lon = CENTRE[1] + RADIUS_DEG * math.sin(a) / math.cos(math.radians(CENTRE[0]))
    track = (math.degrees(a) + 90) % 360
    return lat, lon, track


def nmea_sentence(body: str) -> bytes:
    check = 0
    for c in body.encode("ascii"):
        check ^= c
    return ("$%s*%02X\r\n" % (body, check)).encode("ascii")


def ddmm(value: float, positive: str, negative: str, width: int) -> str:
    hemisphere = positive if value >= 0 else negative
    value = abs(value)
    degrees = int(value)
    return "%0*d%07.4f,%s" % (width, degrees, (value - degrees) * 60, hemisphere)


def send_gdl90(sock, target):
    start = time.time()
    while True:
        t = time.time() - start
        lat, lon, track = circle(t)
        tlat, tlon, ttrack = circle(t + 60)
        datagram = (frame(0x00, bytes([0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02]))
                    + frame(0x0A, report(0xABCDEF, lat, lon, ALTITUDE_FT, True, SPEED_KT, 0, track))
                    + frame(0x4C, ahrs(-20, 2, track, SPEED_KT, ALTITUDE_FT, 0))
                    + frame(0x14, report(0xA12345, tlat, tlon, ALTITUDE_FT + 500, True, SPEED_KT, -256, ttrack,
                                         "N825V")))
        sock.sendto(datagram, target)
        time.sleep(1)


def send_nmea(sock, target):
    start = time.time()
    while True:
        lat, lon, track = circle(time.time() - start)
        now = time.gmtime()
        hms = time.strftime("%H%M%S", now)
        position = ddmm(lat, "N", "S", 2) + "," + ddmm(lon, "E", "W", 3)
        gga = nmea_sentence("GPGGA,%s,%s,1,08,0.9,%.1f,M,0.0,M,," % (hms, position, ALTITUDE_FT * 0.3048))
        rmc = nmea_sentence("GPRMC,%s,A,%s,%.1f,%.1f,%s,,," % (hms, position, SPEED_KT, track,
                                                              time.strftime("%d%m%y", now)))
        sock.sendto(gga + rmc, target)
        time.sleep(1)


def replay(sock, target, path, rate):
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".gdl90"):
        datagrams = [b"\x7e" + part + b"\x7e" for part in data.split(b"\x7e") if part]
    else:
        datagrams = [line + b"\n" for line in data.split(b"\n") if line.strip() and not line.startswith(b"#")]
    for d in datagrams:
        sock.sendto(d, target)
        time.sleep(1 / rate)
    print("sent %d datagrams" % len(datagrams))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["gdl90", "nmea", "replay"])
    parser.add_argument("file", nargs="?")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int)
    parser.add_argument("--rate", type=float, default=10)
    args = parser.parse_args()
    port = args.port or (49002 if args.mode == "nmea" else 4000)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    target = (args.host, port)
    try:
        if args.mode == "gdl90":
            send_gdl90(sock, target)
        elif args.mode == "nmea":
            send_nmea(sock, target)
        else:
            if not args.file:
                parser.error("replay needs a file")
            replay(sock, target, args.file, args.rate)
    except KeyboardInterrupt:
        return 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
