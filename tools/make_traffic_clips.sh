#!/usr/bin/env bash
# Makes the spoken traffic-alert clips in assets/audio/traffic_alerts/ from text: each word with
# espeak-ng, the attention tone as a rising two-tone sine written by python3, all encoded by lame
# to 32 kbit/s mono MP3. The clips are committed, so neither the build nor the tests run this.
#
# To remake them: apt-get install espeak-ng lame, then run
#   bash tools/make_traffic_clips.sh [voice] [words per minute]
# (defaults en-us and 165). To change one word, edit its line in the table below and run it again;
# every clip is rewritten. The file names are the ones the alert engine asks for.
set -euo pipefail
cd "$(dirname "$0")/.."
voice="${1:-en-us}"
speed="${2:-165}"
out=assets/audio/traffic_alerts
for tool in espeak-ng lame python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install espeak-ng lame python3)" >&2; exit 1; }
done
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# file name (without .mp3) and the words it says
clips=(
  "tr_traffic|traffic"
  "tr_cl_over|over"
  "tr_cl_closingin|closing in"
  "tr_seconds|seconds"
  "tr_at|at"
  "tr_oclock|o'clock"
  "tr_low|low"
  "tr_high|high"
  "tr_same_altitude|same altitude"
  "tr_point|point"
  "tr_bogey|bogey"
  "tr_miles|miles"
  "tr_climbing|climbing"
  "tr_descending|descending"
  "tr_level|level"
  "tr_within|within"
  "tr_100|hundred"
  "tr_1000|thousand"
)
numbers=(zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen
  fifteen sixteen seventeen eighteen nineteen)
for i in "${!numbers[@]}"; do clips+=("$(printf 'tr_%02d' "$i")|${numbers[$i]}"); done
tens=(twenty thirty forty fifty sixty seventy eighty ninety)
for i in "${!tens[@]}"; do clips+=("tr_$(( (i + 2) * 10 ))|${tens[$i]}"); done
for letter in alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike \
  november oscar papa quebec romeo sierra tango uniform victor whiskey xray yankee zulu; do
  spoken="$letter"
  [ "$letter" = xray ] && spoken="x-ray"
  [ "$letter" = juliet ] && spoken="juliett"
  clips+=("tr_$letter|$spoken")
done

for entry in "${clips[@]}"; do
  name="${entry%%|*}"
  words="${entry#*|}"
  espeak-ng -v "$voice" -s "$speed" -w "$work/$name.wav" "$words"
  lame --quiet -b 32 -m m "$work/$name.wav" "$out/$name.mp3"
done

# The attention tone: 120 ms at 880 Hz, then 120 ms at 1320 Hz, faded in and out.
python3 - "$work/tr_cl_chirp.wav" <<'EOF'
import math, struct, sys, wave
rate = 22050
samples = []
for freq in (880, 1320):
    n = int(rate * 0.12)
    for i in range(n):
        fade = min(1.0, i / 200, (n - i) / 200)
        samples.append(int(0.6 * 32767 * fade * math.sin(2 * math.pi * freq * i / rate)))
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(struct.pack("<%dh" % len(samples), *samples))
EOF
lame --quiet -b 32 -m m "$work/tr_cl_chirp.wav" "$out/tr_cl_chirp.mp3"
echo "wrote $(ls "$out" | wc -l) clips to $out"
