#!/usr/bin/env bash
# Wake-ups per second of the logged-in program with nothing shown: the voluntary and involuntary
# context switches of each of its threads over a window (from /proc, by thread name), and its CPU
# time. A fresh program folder with the shipped schema, "admin" signing in by itself, no camera;
# the program runs under its own Xvfb and ends by SIGTERM (a normal end, its watchdog ends too).
# Usage: bench/live/program_idle_wakeups.sh [program] [seconds]
#        (build/bin/OstrilaneZTXFenn, 10 s; the sign-in gets 8 s first)
set -euo pipefail
export LC_ALL=C
top=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$top/build/bin/OstrilaneZTXFenn}")
seconds=${2:-10}
work=$(mktemp -d /tmp/ztx_idle-XXXXXX)
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null; then
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/config" "$work/run"
chmod 700 "$work/run"
sqlite3 "$work/home/camera.sqlite" <"$top/resources/schema/camera.sql"
sqlite3 "$work/home/camera.sqlite" "UPDATE user SET autologin=1 WHERE userid='admin';
    INSERT OR REPLACE INTO param (key, value) VALUES ('saveusername', 'admin');"

# Sums a field of every thread's status.
switches() {
    local total=0 f n
    for f in /proc/"$1"/task/*/status; do
        n=$(awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {s += $2} END {print s + 0}' "$f" 2>/dev/null || echo 0)
        total=$((total + n))
    done
    echo "$total"
}
# "tid/name switches" for every thread.
per_thread() {
    local t
    for t in /proc/"$1"/task/*; do
        printf '%s/%s %s\n' "${t##*/}" "$(cat "$t/comm" 2>/dev/null | tr ' ' '_')" \
            "$(awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {s += $2} END {print s + 0}' "$t/status" 2>/dev/null)"
    done
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

ZTX_HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$program" >"$work/out.txt" 2>&1 &

for _ in $(seq 100); do
    pid=$(pgrep -n -f "^$program\$" 2>/dev/null || true)
    [ -n "$pid" ] && break
    sleep 0.1
done
[ -n "$pid" ] || { echo "program did not start"; cat "$work/out.txt"; exit 1; }
sleep 8
per_thread "$pid" | sort >"$work/t0"
s0=$(switches "$pid")
c0=$(cpu_ticks "$pid")
sleep "$seconds"
s1=$(switches "$pid")
c1=$(cpu_ticks "$pid")
per_thread "$pid" | sort >"$work/t1"
hz=$(getconf CLK_TCK)
echo "program: $program"
echo "threads: $(ls /proc/"$pid"/task | wc -l), load average (1 min): $(cut -d' ' -f1 /proc/loadavg)"
awk -v s="$seconds" -v c="$((c1 - c0))" -v hz="$hz" -v d="$((s1 - s0))" 'BEGIN {
    printf "wake-ups per second (context switches of all threads): %.1f; CPU %.1f ms per second\n", d / s, 1000 * c / hz / s }'
echo "busiest threads (thread id/name: wake-ups per second):"
awk -v s="$seconds" 'NR == FNR {before[$1] = $2; next} {d = $2 - before[$1]} d > 0 {printf "  %s: %.1f\n", $1, d / s}' \
    "$work/t0" "$work/t1" | sort -t: -k2 -rn | head -8
