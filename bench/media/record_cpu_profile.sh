#!/usr/bin/env bash
# Where the recording's CPU goes, against `ffmpeg -c copy` of the same streams: runs
# record_cpu_bench and, in its recording phase, first reads each process's CPU and context switches
# from /proc over a window, then samples the engine and one ffmpeg copy with perf (call graphs)
# over a second window and sorts the samples by what their stack passes through. The writer's
# parts: the index entries (one per chunk, the empty chunks of skipped 10 ms slots included),
# FFmpeg's muxer (chunks, empty ones included), the header's rate patched once a second, the rest
# (slot clock, sound placement, packet copies).
# Usage: bench/media/record_cpu_profile.sh [cameras] [seconds]   (8 and 10 s per window)
#        ZTX_BENCH_BIN: where record_cpu_bench is (build/bench-bin)
set -euo pipefail
export LC_ALL=C
top=$(cd "$(dirname "$0")/../.." && pwd)
bench="${ZTX_BENCH_BIN:-$top/build/bench-bin}/record_cpu_bench"
cameras=${1:-8}
seconds=${2:-10}
command -v perf >/dev/null || { echo "perf is not installed"; exit 1; }
work=$(mktemp -d /tmp/ztx_record_profile-XXXXXX)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -INT "$pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The receiving phase and the recording phase each last 2 windows and 15 s more (a loaded machine
# starts the windows late).
"$bench" "$cameras" $((2 * seconds + 15)) >"$work/bench.txt" 2>&1 &
pid=$!
until ls -l /proc/"$pid"/fd 2>/dev/null | grep -q '/rec0\.avi$'; do
    kill -0 "$pid" 2>/dev/null || { echo "record_cpu_bench ended early"; cat "$work/bench.txt"; exit 1; }
    sleep 0.2
done
sleep 2
copies=()
for c in $(pgrep -P "$pid"); do
    [ "$(cat /proc/"$c"/comm 2>/dev/null)" = ffmpeg ] && copies+=("$c")
done
[ ${#copies[@]} -gt 0 ] || { echo "no ffmpeg copy runs"; exit 1; }

# "ticks switches" of a process, all its threads.
usage() {
    local switches
    switches=$(cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {s += $2} END {print s + 0}')
    echo "$(awk '{sub(/.*\) /, ""); print $12 + $13}' /proc/"$1"/stat) $switches"
}
declare -A before
for p in "$pid" "${copies[@]}"; do before[$p]=$(usage "$p"); done
sleep "$seconds"
tick=$(getconf CLK_TCK)
per_second() {  # pids per_what -> "cpu% switches/s"
    local n=$2 t=0 s=0 p b0 b1 a0 a1
    for p in $1; do
        read -r b0 b1 <<<"${before[$p]}"
        read -r a0 a1 <<<"$(usage "$p")"
        t=$((t + a0 - b0))
        s=$((s + a1 - b1))
    done
    awk -v t="$t" -v s="$s" -v n="$n" -v w="$seconds" -v k="$tick" \
        'BEGIN {printf "%.2f%% of one core, %.0f context switches a second", 100 * t / k / w / n, s / w / n}'
}
engine_use=$(per_second "$pid" "$cameras")
copy_use=$(per_second "${copies[*]}" "${#copies[@]}")

# Each perf ends by SIGINT, as by Ctrl+C (one ended by a `sleep` workload took this shell with it).
perf record -q -F 4999 --call-graph dwarf,16384 -p "$pid" -o "$work/engine.data" >/dev/null 2>&1 &
samplers=($!)
perf record -q -F 4999 --call-graph dwarf,16384 -p "${copies[0]}" -o "$work/ffmpeg.data" >/dev/null 2>&1 &
samplers+=($!)
sleep "$seconds"
kill -INT "${samplers[@]}" 2>/dev/null || true
wait "${samplers[@]}" || true
wait "$pid"
pid=""
perf script -i "$work/engine.data" -F ip,sym >"$work/engine.txt" 2>/dev/null
perf script -i "$work/ffmpeg.data" -F ip,sym >"$work/ffmpeg.txt" 2>/dev/null

# Shares of a dump's samples: each goes to the first part ("label=symbol,symbol") one of whose
# symbols a frame of its stack holds; parts whose label starts with blanks split the part above.
shares() {
    python3 - "$@" <<'EOF'
import sys
groups = []
for arg in sys.argv[2:]:
    label, names = arg.split('=', 1)
    part = (label, names.split(','), [])
    (groups[-1][2] if label.startswith(' ') else groups).append(part)
samples, stack = [], []
for line in open(sys.argv[1]):
    if line.strip():
        stack.append(line.split(None, 1)[-1].strip())
    elif stack:
        samples.append(stack)
        stack = []
if stack:
    samples.append(stack)
def holds(stack, names):
    return any(n in frame for frame in stack for n in names)
counts = {}
for stack in samples:
    for label, names, subs in groups:
        if holds(stack, names):
            counts[label] = counts.get(label, 0) + 1
            sub = next((s for s in subs if holds(stack, s[1])), None)
            if sub is not None:
                counts[sub[0]] = counts.get(sub[0], 0) + 1
            break
total = max(1, len(samples))
rest = total
for label, _, subs in groups:
    rest -= counts.get(label, 0)
    for sub in [(label,)] + subs:
        print(f"  {sub[0]:<46} {100 * counts.get(sub[0], 0) / total:5.1f}%")
print(f"  {'the rest':<46} {100 * rest / total:5.1f}%   ({len(samples)} samples)")
EOF
}

echo "record_cpu_profile: $cameras cameras, windows of $seconds s in the recording phase; $(uptime | sed 's/.*load/load/')"
grep -v 'Ostrilane PRINT\|VideoFree\|^ *$' "$work/bench.txt" | sed 's/^/  /'
echo "engine receiving and recording, per camera: $engine_use"
shares "$work/engine.txt" \
    "writer=WriteOnClock,FFMpegWriteRecordPacket" \
    "  index entries (empty chunks' included)=avi::(anonymous namespace)::Note,Note (inlined)" \
    "  muxer (chunks, empty ones included)=av_write_frame" \
    "  header rate, once a second=PatchVideoFreq" \
    "  slot clock, sound placement, copies=WriteOnClock,FFMpegWriteRecordPacket" \
    "waiting for packets (poll)=__poll,do_sys_poll" \
    "socket reads=recvfrom,recvmsg" \
    "RTSP/RTP demuxer and parser=av_read_frame,av_parser_parse2" \
    "whole pictures, stamps=CPictureUnits,CDecodeStamps,CPictureOrder,CountSlices" \
    "interrupt callback, stall checks=InterruptCallback,FFMpegReaderRuns,FFMpegPicturesOverdue" \
    "packet buffers (malloc)=av_new_packet,av_buffer_realloc,av_malloc,malloc"
echo "ffmpeg -c copy, per copy: $copy_use"
shares "$work/ffmpeg.txt" \
    "muxer=av_interleaved_write_frame,av_write_frame" \
    "waiting for packets (poll)=__poll,do_sys_poll" \
    "socket reads=recvfrom,recvmsg" \
    "RTSP/RTP demuxer and parser=av_read_frame,av_parser_parse2" \
    "progress line=av_bprintf,vsnprintf" \
    "packet buffers (malloc)=av_new_packet,av_buffer_realloc,av_malloc,malloc"
