#!/usr/bin/env bash
# The pump benchmark, in one go and alternating, three rounds:
#   - the minimal loop (forced writes on, one row per execute, a commit every 1,000 rows): the baseline;
#   - the same loop into a UTF8 database with its texts sent as UTF-8, as the pump's run makes and fills the
#     target (the engine checks and measures every UTF-8 text: a like-for-like floor, shown beside the baseline);
#   - the pump from a CSV folder (text backend) and from a SQLite file (its native reader, and the SQLite ODBC
#     driver through a data source name) into an embedded database;
#   - the pump from the CSV folder into a private Firebird server on loopback, and the minimal loop into that
#     server (fewer rows: a row over the network costs a round trip);
# then the pump's peak memory for 100,000 rows against that of the 1,000,000-row runs. Medians and ratios at
# the end.
#   bench/pump/run.sh [BUILD_FOLDER] [ROUNDS]     (default: build, 3; needs /usr/bin/time)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build}/bin/pump_bench
rounds=${2:-3}
big=${BIG_ROWS:-1000000}
small=${SMALL_ROWS:-100000}
serverRows=${SERVER_ROWS:-100000}
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-pump-bench.XXXXXX")
chmod 755 "$work"
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK"

# The server lives while descriptor 3 stays open.
mkfifo "$work/hold"
"$bin" serve "$work/server.txt" < "$work/hold" &
server=$!
exec 3> "$work/hold"
trap 'exec 3>&-; wait "$server" || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/server.txt" ] && break; sleep 0.2; done
[ -s "$work/server.txt" ] || { echo "the private server did not start"; exit 1; }
remote=$(cat "$work/server.txt")

rate() { sed -n 's/.* \([0-9]*\) rows\/s$/\1/p' "$1"; }
peak() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
measure() {  # name, output file, command...
    local name=$1 out=$2
    shift 2
    /usr/bin/time -v "$@" > "$out" 2> "$out.time" || { cat "$out" "$out.time"; exit 1; }
    echo "$name: $(cat "$out") (peak $(peak "$out.time") KiB)"
}

for rows in $small $big; do
    "$bin" make-sqlite "$work/bench$rows.db" "$rows"
    "$bin" make-csv "$work/csv$rows" "$rows"
done
# StepAPI=1: the SQLite driver hands rows over as it steps through them; without it, it reads the whole
# result into memory first (about 500 MB for the million rows here).
sqlite="Provider=MSDASQL.1;Driver={SQLite3};Database="
# The same file through the SQLite ODBC driver, as SQLite sources were read before their native reader: a data
# source name keeps a text with the ODBC driver manager.
printf '[benchsqlite]\nDriver=SQLite3\nDatabase=%s\nStepAPI=1\nNoCreat=1\n' "$work/bench$big.db" > "$work/odbc.ini"
export ODBCINI="$work/odbc.ini"
csv="Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};Extensions List=.csv;DBQ="

echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
for round in $(seq "$rounds"); do
    echo "round $round"
    measure "  minimal loop, embedded, $big rows" "$work/minimal.$round" "$bin" minimal "$work/minimal.fdb" $big
    measure "  minimal loop, embedded UTF8 database, $big rows" "$work/minimal-utf8.$round" \
        "$bin" minimal "$work/minimal-utf8.fdb" $big utf8
    measure "  pump from CSV, embedded, $big rows" "$work/csv.$round" \
        "$bin" pump "$csv$work/csv$big" bench.csv "$work/csv.fdb"
    measure "  pump from SQLite, embedded, $big rows" "$work/sqlite.$round" \
        "$bin" pump "$sqlite$work/bench$big.db" bench "$work/sqlite.fdb"
    measure "  pump from SQLite through ODBC, embedded, $big rows" "$work/sqlite-odbc.$round" \
        "$bin" pump "DSN=benchsqlite" bench "$work/sqlite-odbc.fdb"
    measure "  pump from CSV, server, $serverRows rows" "$work/server-pump.$round" \
        "$bin" pump "$csv$work/csv$serverRows" bench.csv "${remote}pump$round.fdb"
    measure "  minimal loop, server, $serverRows rows" "$work/server-minimal.$round" \
        "$bin" minimal "${remote}minimal$round.fdb" "$serverRows"
    rm -f "$work"/*.fdb
done
measure "pump from CSV, embedded, $small rows" "$work/csv.small" "$bin" pump "$csv$work/csv$small" bench.csv "$work/c.fdb"
measure "pump from SQLite, embedded, $small rows" "$work/sqlite.small" \
    "$bin" pump "$sqlite$work/bench$small.db" bench "$work/s.fdb"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"

med() { for f in "$work/$1".[0-9]*; do case $f in *.time) ;; *) rate "$f" ;; esac; done | median; }
medPeak() { for f in "$work/$1".[0-9]*.time; do peak "$f"; done | median; }
baseline=$(med minimal)
serverBaseline=$(med server-minimal)
echo "medians of $rounds rounds (rows/s):"
for name in minimal minimal-utf8 csv sqlite sqlite-odbc server-pump server-minimal; do echo "  $name: $(med $name)"; done
awk -v n="$(med sqlite)" -v o="$(med sqlite-odbc)" 'BEGIN { printf "SQLite: the native reader %.2fx the ODBC driver\n", n / o }'
awk -v b="$baseline" -v c="$(med csv)" -v s="$(med sqlite)" -v sp="$(med server-pump)" -v sm="$serverBaseline" \
    'BEGIN { printf "embedded: CSV %.2fx, SQLite %.2fx the minimal loop; server: pump %.2fx the minimal loop\n",
             c / b, s / b, sp / sm }'
awk -v b="$(med minimal-utf8)" -v c="$(med csv)" -v s="$(med sqlite)" \
    'BEGIN { printf "embedded, against the loop into a UTF8 database: CSV %.2fx, SQLite %.2fx\n", c / b, s / b }'
for name in csv sqlite; do
    awk -v n="$name" -v a="$(peak "$work/$name.small.time")" -v b="$(medPeak $name)" -v big=$big -v small=$small \
        'BEGIN { printf "%s: peak memory %d KiB at %d rows, %d KiB at %d: %.2fx\n", n, b, big, a, small, b / a }'
done
