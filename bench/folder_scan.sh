#!/usr/bin/env bash
# Folder scan against find | sort on the same tree of about 100,000 files,
# nested 3 to 5 levels, about 60% images, warm cache. Prints the medians of
# several alternating runs and their ratio (target: scan <= 0.6 x pipeline).
source "$(dirname "$0")/lib.sh"
build_release
tree="$work/scan-tree"
if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  echo "building the tree in $tree" >&2
  python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
exts_img = [".png", ".jpg", ".JPEG", ".bmp", ".tif", ".tiff", ".webp"]
exts_other = [".txt", ".mp4", ".json", ".zip", ""]
dirs = []
def make(path, depth):
    os.makedirs(path, exist_ok=True)
    dirs.append(path)
    if depth < 5 and (depth < 3 or rng.random() < 0.5):
        for i in range(5):
            make(os.path.join(path, f"d{depth}{i}"), depth + 1)
make(root, 0)
total = 100_000
for n in range(total):
    d = dirs[n % len(dirs)]
    ext = rng.choice(exts_img) if rng.random() < 0.6 else rng.choice(exts_other)
    open(os.path.join(d, f"f{n:06d}{ext}"), "w").close()
PY
  touch "$tree/.complete"
fi
pipeline() {
  find "$tree" -type f \( -iname '*.png' -o -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.bmp' \
    -o -iname '*.tif' -o -iname '*.tiff' -o -iname '*.webp' \) -printf '%P\n' | LC_ALL=C sort
}
scan() { "$top/build-bench/bench/orvane-scan-bench" "$tree"; }
# Both must list the same images (the pipeline's case-blind match equals the
# scan's ASCII-only folding on this ASCII tree).
cmp <(scan) <(pipeline) || { echo "scan and pipeline disagree" >&2; exit 1; }
echo "files: $(find "$tree" -type f | wc -l), images: $(scan | wc -l)"
export -f scan pipeline
export top tree
compare scan "scan >/dev/null" pipeline "pipeline >/dev/null"
echo "target: ratio <= 0.60"
rss=$(/usr/bin/time -f %M "$top/build-bench/bench/orvane-scan-bench" "$tree" 2>&1 >/dev/null)
echo "scan peak RSS ${rss} KiB"
