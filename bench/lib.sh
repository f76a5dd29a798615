# Shared by the benchmark scripts: a Release build of the project in
# build-bench/, and a work directory under bench/work/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work="$top/bench/work"
mkdir -p "$work"
build_release() {
  bash "$top/scripts/bootstrap"
  # The benchmarks' own tools.
  local need=()
  command -v python3 >/dev/null || need+=(python3)
  [ -x /usr/bin/time ] || need+=(time)
  command -v jq >/dev/null || need+=(jq)
  command -v hyperfine >/dev/null || need+=(hyperfine)
  if [ ${#need[@]} -gt 0 ]; then apt-get update -qq && apt-get install -y -qq "${need[@]}" >/dev/null; fi
  cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF >/dev/null
  cmake --build "$top/build-bench" -j"$(nproc)" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
}
# Times two shell commands side by side, alternating runs, and prints the
# median wall time of each and the ratio of the first to the second.
compare() {
  local name_a=$1 cmd_a=$2 name_b=$3 cmd_b=$4 runs=${RUNS:-15}
  hyperfine -S bash -w 3 -r "$runs" --style none --export-json "$work/compare.json" \
    -n "$name_a" "$cmd_a" -n "$name_b" "$cmd_b" >/dev/null
  python3 - "$work/compare.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
a, b = r[0], r[1]
for x in (a, b):
    print(f"{x['command']:<10} median {x['median']*1000:8.1f} ms  user {x['user']*1000:7.1f} ms  sys {x['system']*1000:6.1f} ms")
print(f"ratio      {a['median']/b['median']:.2f}")
PY
}
# Arithmetic on decimals.
calc() { awk "BEGIN {printf \"%.6f\", $1}"; }
