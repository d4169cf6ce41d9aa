#!/usr/bin/env bash
# Whole runs, --jobs 2 against --jobs 1, alternating, three rounds: an 8-table source (2 large tables, 6 small
# ones, ROWS rows in all) from a SQLite file and from a CSV folder, into an embedded database and into a private
# Firebird server on loopback; then the verification of the embedded SQLite target against its load, and peak
# memory. Medians and ratios at the end.
#   bench/parallel/run.sh [BUILD_FOLDER] [ROUNDS]     (default: build, 3; ROWS=2000000; needs /usr/bin/time)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build}/bin/parallel_bench
rounds=${2:-3}
rows=${ROWS:-2000000}
small=$((rows / 4))
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-parallel-bench.XXXXXX")
chmod 755 "$work"
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK"

mkfifo "$work/hold"
"$bin" serve "$work/server.txt" < "$work/hold" &
server=$!
exec 3> "$work/hold"
trap 'exec 3>&-; wait "$server" || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/server.txt" ] && break; sleep 0.2; done
[ -s "$work/server.txt" ] || { echo "the private server did not start"; exit 1; }
remote=$(cat "$work/server.txt")

"$bin" make-sqlite "$work/source.db" "$rows"
"$bin" make-csv "$work/source.db" "$work/csv"
"$bin" make-sqlite "$work/small.db" "$small"
sqlite="Provider=MSDASQL.1;Driver={SQLite3};Database="
csv="Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};Extensions List=csv;DBQ="

seconds() { sed -n "s/^$1 \([0-9.]*\) s.*/\1/p" "$2"; }
peak() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
measure() {  # name, output file, command...
    local name=$1 out=$2
    shift 2
    /usr/bin/time -v "$@" > "$out" 2> "$out.time" || { cat "$out" "$out.time"; exit 1; }
    echo "$name: $(tr '\n' ' ' < "$out")(peak $(peak "$out.time") KiB)"
}

echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; $rows rows"
for round in $(seq "$rounds"); do
    echo "round $round"
    # Alternating the order of the two settings from round to round.
    if ((round % 2)); then order="1 2"; else order="2 1"; fi
    for jobs in $order; do
        measure "  SQLite, embedded, jobs $jobs" "$work/sqlite-e$jobs.$round" \
            "$bin" run "$sqlite$work/source.db" "$work/t.fdb" "$jobs" verify
        measure "  CSV, embedded, jobs $jobs" "$work/csv-e$jobs.$round" "$bin" run "$csv$work/csv" "$work/t.fdb" "$jobs"
        measure "  SQLite, server, jobs $jobs" "$work/sqlite-s$jobs.$round" \
            "$bin" run "$sqlite$work/source.db" "${remote}s$round$jobs.fdb" "$jobs"
        measure "  CSV, server, jobs $jobs" "$work/csv-s$jobs.$round" \
            "$bin" run "$csv$work/csv" "${remote}c$round$jobs.fdb" "$jobs"
    done
done
for jobs in 1 2; do
    measure "SQLite, embedded, $small rows, jobs $jobs" "$work/small$jobs" \
        "$bin" run "$sqlite$work/small.db" "$work/t.fdb" "$jobs" verify
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"

med() { for f in "$work/$2".[0-9]*; do case $f in *.time) ;; *) seconds "$1" "$f" ;; esac; done | median; }
medPeak() { for f in "$work/$1".[0-9]*.time; do peak "$f"; done | median; }
echo "medians of $rounds rounds (seconds), and jobs 1 / jobs 2:"
for name in sqlite-e csv-e sqlite-s csv-s; do
    awk -v n="$name" -v a="$(med load "${name}1")" -v b="$(med load "${name}2")" \
        'BEGIN { printf "  %s: jobs 1 %.2f s, jobs 2 %.2f s: %.2fx\n", n, a, b, a / b }'
done
awk -v l="$(med load sqlite-e1)" -v v1="$(med verify sqlite-e1)" -v v2="$(med verify sqlite-e2)" \
    'BEGIN { printf "verification (SQLite, embedded): jobs 1 %.2f s, jobs 2 %.2f s; against the jobs-1 load: %.2fx, %.2fx\n",
             v1, v2, v1 / l, v2 / l }'
for name in sqlite-e csv-e sqlite-s csv-s; do
    awk -v n="$name" -v a="$(medPeak "${name}1")" -v b="$(medPeak "${name}2")" \
        'BEGIN { printf "  %s: peak memory jobs 1 %d KiB, jobs 2 %d KiB: %.2fx\n", n, a, b, b / a }'
done
awk -v a="$(peak "$work/small2.time")" -v b="$(medPeak sqlite-e2)" -v r="$rows" -v s="$small" \
    'BEGIN { printf "  jobs 2, SQLite, embedded: peak %d KiB at %d rows, %d KiB at %d: %.2fx\n", b, r, a, s, b / a }'
