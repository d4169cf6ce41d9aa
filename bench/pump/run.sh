#!/usr/bin/env bash
# The pump benchmark: 1,000,000 rows of 10 columns from a SQLite file through ODBC and from a CSV folder
# through the text backend into an embedded Firebird database, against a minimal insert loop straight through
# the Firebird client; then the pump's peak memory for 100,000 and 1,000,000 rows.
#   bench/pump/run.sh [BUILD_FOLDER]     (default: build; needs /usr/bin/time)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build}/bin/pump_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-pump-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK"

rate() { sed -n 's/.* \([0-9]*\) rows\/s$/\1/p' "$1"; }
peak() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }
measure() {  # name, output file, command...
    local name=$1 out=$2
    shift 2
    /usr/bin/time -v "$@" > "$out" 2> "$out.time" || { cat "$out" "$out.time"; exit 1; }
    echo "$name: $(cat "$out") (peak $(peak "$out.time") KiB)"
}

for rows in 100000 1000000; do
    "$bin" make-sqlite "$work/bench$rows.db" "$rows"
    "$bin" make-csv "$work/csv$rows" "$rows"
done
# StepAPI=1: the SQLite driver hands rows over as it steps through them; without it, it reads the whole
# result into memory first (about 500 MB for the million rows here).
sqlite="Provider=MSDASQL.1;Driver={SQLite3};StepAPI=1;Database="
csv="Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};Extensions List=.csv;DBQ="

measure "minimal loop, 1,000,000 rows" "$work/minimal.out" "$bin" minimal "$work/minimal.fdb" 1000000
for rows in 100000 1000000; do
    measure "pump from SQLite, $rows rows" "$work/sqlite$rows.out" \
        "$bin" pump "$sqlite$work/bench$rows.db" bench "$work/sqlite$rows.fdb"
    measure "pump from CSV, $rows rows" "$work/csv$rows.out" \
        "$bin" pump "$csv$work/csv$rows" bench.csv "$work/csv$rows.fdb"
    rm -f "$work"/*.fdb
done

minimal=$(rate "$work/minimal.out")
for source in sqlite csv; do
    r=$(rate "$work/${source}1000000.out")
    m100=$(peak "$work/${source}100000.out.time")
    m1m=$(peak "$work/${source}1000000.out.time")
    awk -v s="$source" -v r="$r" -v m="$minimal" -v a="$m100" -v b="$m1m" 'BEGIN {
        printf "%s: pump at %.0f%% of the minimal loop'"'"'s rows/s; peak memory 1,000,000 rows / 100,000 rows = %.2f\n",
               s, 100 * r / m, b / a }'
done
