#!/usr/bin/env bash
# The client's upload and waiting against curl, side by side, on a loopback
# sink that reads and discards bodies in large blocks:
#   1. wall time uploading one 2 GiB file (target: client <= 1.1 x curl -F);
#   2. peak resident memory for 2 GiB and for 200 MiB (target: <= 1.2 x curl,
#      and the same for both sizes);
#   3. CPU time of a job that needs 200 polls at the poll floor, against a
#      shell loop of curl and jq making the same polls (target: <= 1/20).
source "$(dirname "$0")/lib.sh"
build_release
client="$top/build-bench/cpu-orvane-client"

big="$work/upload-2g.bin"
small="$work/upload-200m.mp4"
[ -f "$big.mp4" ] || { head -c 2G /dev/urandom >"$big.tmp" && mv "$big.tmp" "$big.mp4"; }
big="$big.mp4"
[ -f "$small" ] || head -c 200M /dev/urandom >"$small"

start_sink() {  # start_sink POLLS: sets sink_pid and url
  coproc SINK { exec python3 "$top/bench/sink.py" "$1"; }
  sink_pid=$SINK_PID
  read -r port <&"${SINK[0]}"
  url="http://127.0.0.1:$port"
}
stop_sink() { kill "$sink_pid" 2>/dev/null; wait "$sink_pid" 2>/dev/null || true; }
trap stop_sink EXIT

start_sink 1
export client url big
cat "$big" "$small" >/dev/null  # warm the cache
echo "== upload of 2 GiB, wall time"
compare client "\"\$client\" -q --skip-health --poll 0 --url \"\$url\" --mode video \"\$big\"" \
        curl "curl -sS -o /dev/null -F input_kind=video -F files=@\"\$big\" \"\$url/api/jobs\""
echo "target: ratio <= 1.10"

echo "== peak resident memory (KiB)"
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
for f in "$big" "$small"; do
  c=$(peak "$client" -q --skip-health --poll 0 --url "$url" --mode video "$f")
  k=$(peak curl -sS -o /dev/null -F input_kind=video -F "files=@$f" "$url/api/jobs")
  printf '%-16s client %6d  curl %6d  ratio %.2f\n' "$(basename "$f")" "$c" "$k" "$(calc "$c / $k")"
done
echo "target: ratio <= 1.20 for both sizes"
stop_sink

echo "== CPU for 200 polls at the poll floor"
start_sink 200
cpu() { /usr/bin/time -f "%U %S" "$@" 2>&1 >/dev/null | tail -1 | awk '{print $1 + $2}'; }
head -c 4096 /dev/urandom >"$work/tiny.mp4"
c=$(cpu "$client" -q --skip-health --poll 0 --url "$url" --mode video "$work/tiny.mp4")
loop='for i in $(seq 200); do curl -sS "$0/api/jobs/loop" | jq -r .status >/dev/null; done'
k=$(cpu bash -c "$loop" "$url")
printf 'client %.3f s CPU, curl+jq loop %.3f s CPU, ratio 1/%.0f\n' "$c" "$k" "$(calc "$k / $c")"
echo "target: ratio <= 1/20"
