#!/usr/bin/env bash
# Runs the viewer on a world (the built-in default world when none is given)
# under a private Xvfb and compares its resident memory 10 s after start with
# its resident memory SECONDS later: a viewer that runs for an hour must not
# grow. Fails when the growth is 1 MiB or more.
#   memory_stays_flat.sh PROGRAM_DIR SECONDS [WORLD]
set -u
program_dir=$1; seconds=$2; world=${3:-}
scratch=$(mktemp -d)
trap 'kill $viewer $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$scratch"' EXIT
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset 5>"$scratch/display" >/dev/null 2>&1 & xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$scratch/display")"
# The sanitizers' own quarantine of freed blocks is not the viewer's memory:
# besides the shared quarantine, each thread keeps up to 1 MiB of freed blocks
# before recycling them, and filling that cache over the first minutes showed
# as growth of about 0.7 MB a minute while the viewer's live heap stayed flat.
export ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
export ORVANE_WINDOWS_DIR="$scratch"
cd "$program_dir"
./orvane ${world:+"$world"} > "$scratch/out" 2>&1 & viewer=$!
rss() { awk '/^VmRSS/ {print $2}' "/proc/$viewer/status" 2>/dev/null; }
sleep 10
first=$(rss)
[ -n "$first" ] || { echo "the viewer ended early:"; cat "$scratch/out"; exit 1; }
sleep "$seconds"
last=$(rss)
[ -n "$last" ] || { echo "the viewer ended early:"; cat "$scratch/out"; exit 1; }
echo "resident memory: $first kB after 10 s, $last kB after $((seconds + 10)) s"
[ $((last - first)) -lt 1024 ]
