#!/usr/bin/env bash
# The local service under load:
#   1. its peak resident memory while the client uploads one 2 GiB video
#      (target: under 64 MB), beside the client's own;
#   2. twenty clients submitting at once: every one must end "done" with
#      every file recorded.
source "$(dirname "$0")/lib.sh"
build_release
client="$top/build-bench/cpu-orvane-client"
service="$top/build-bench/local-service/orvane-web-local"

big="$work/service-2g.mp4"
if [ ! -f "$big" ]; then
  # A real video header followed by filler, so that the service accepts it.
  cp "$top/samples/clip.mp4" "$big.tmp"
  head -c 2G /dev/urandom >>"$big.tmp"
  mv "$big.tmp" "$big"
fi

data="$work/service-data"
rm -rf "$data"
source "$top/scripts/local-service.sh"
trap 'stop_local_service; rm -rf "$data"' EXIT
start_local_service "$work/service.log" "$service" --port 0 --data-dir "$data" --workers 4
pid=$service_pid
hwm() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }

echo "== one 2 GiB upload"
base=$(hwm "$pid")
t0=$(date +%s.%N)
crss=$(/usr/bin/time -f %M "$client" -q --poll 0.1 --url "$url" --mode video "$big" 2>&1 >"$work/big.json" | tail -1)
t1=$(date +%s.%N)
python3 -c "import json,sys; r=json.load(open(sys.argv[1])); assert r['status']=='done', r; print('record:', r['status'], r['files'][0]['bytes'], 'bytes, crc32', r['files'][0]['crc32'])" "$work/big.json"
printf 'upload and analysis %.2f s; service peak RSS %d KiB (at start %d KiB); client peak RSS %d KiB\n' \
  "$(calc "$t1 - $t0")" "$(hwm "$pid")" "$base" "$crss"
echo "target: service peak RSS < 65536 KiB"

echo "== twenty clients at once"
small="$work/multi"
mkdir -p "$small"
for i in $(seq 20); do
  mkdir -p "$small/$i/sub"
  cp "$top"/samples/frame00*.png "$small/$i/"
  cp "$top"/samples/shots/*.png "$small/$i/sub/"
  head -c 20M /dev/urandom | cat "$top/samples/frame001.png" - >"$small/$i/large.png"
done
t0=$(date +%s.%N)
pids=()
for i in $(seq 20); do
  "$client" -q --poll 0.1 --url "$url" --mode folder "$small/$i" >"$small/$i.json" 2>"$small/$i.err" &
  pids+=($!)
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=$((failed + 1)); done
t1=$(date +%s.%N)
count=$(find "$small/1" -type f | wc -l)
ok=$(python3 - "$small" "$count" <<'PY'
import json, sys
ok = 0
for i in range(1, 21):
    r = json.load(open(f"{sys.argv[1]}/{i}.json"))
    if r["status"] == "done" and len(r["files"]) == int(sys.argv[2]) and all("crc32" in f for f in r["files"]):
        ok += 1
print(ok)
PY
)
printf '%d of 20 clients ended "done" with all %d files recorded (%d exited non-zero) in %.2f s; service peak RSS %d KiB\n' \
  "$ok" "$count" "$failed" "$(calc "$t1 - $t0")" "$(hwm "$pid")"
rm -rf "$small"
[ "$ok" -eq 20 ]
