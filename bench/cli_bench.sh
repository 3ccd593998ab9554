#!/usr/bin/env bash
# sumpleks-cli side by side with dd (the floor: read and write, nothing else),
# tr with the same byte map, and iconv, on one big Russian text, in one run.
#
#   bench/cli_bench.sh [path/to/sumpleks-cli [path/to/the-build-before/sumpleks-cli]]
#                                           (SIZE_MIB=256 by default, PROSE_MIB=128, RUNS=7)
#
# Each command reads a file and writes a file, both in memory (/dev/shm when
# there is one, so the disk's write-back does not blur the numbers); the input
# is read once beforehand. The best of RUNS is reported, with the ratios the
# targets are about. Given a second sumpleks-cli (the build before a change),
# each path of the ordinary prose is also timed against it, the two run in
# turn, so that a machine whose speed drifts moves both alike.
set -euo pipefail
cli=$(realpath "${1:-build/cli/sumpleks-cli}")
before=""
if [ -n "${2:-}" ]; then before=$(realpath "$2"); fi
size_mib=${SIZE_MIB:-256}
runs=${RUNS:-7}
dir=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && dir=/dev/shm
work=$(mktemp -d "$dir/sumpleks-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# One MiB of prose-like Russian text (UTF-8): paragraphs of 40 to 160 words, one a line;
# repeated to SIZE_MIB in Windows-1251, and that converted to UTF-8.
awk 'BEGIN {
    srand(86)
    n = split("и в не на что он с как это по но его к из Радио компьютер программа текст перекодировать " \
              "строка буква экран память ассемблер монитор клавиатура подпрограмма вывод символ ещё " \
              "объявление съёмка Щука чаща юг ящик эхо жёлтый цифра ФЛАГ 86РК 1987", w, " ")
    size = 0
    while (size < 1048576) {
        words = 40 + int(rand() * 120); line = ""
        for (i = 0; i < words; i++) {
            p = rand(); line = line w[1 + int(rand() * n)] (p < 0.08 ? ", " : p < 0.12 ? ". " : " ")
        }
        print line; size += length(line) + 1
    }
}' > base.txt
iconv -f UTF-8 -t CP1251 base.txt > base.1251
for _ in $(seq $((size_mib * 2))); do cat base.1251; done > text.1251
truncate -s $((size_mib * 1048576)) text.1251
iconv -f CP1251 -t UTF-8 text.1251 > text.utf8

# tr's map: every byte but the line breaks, and what sumpleks-cli makes of it.
# (Each byte made by printf's own format: the octal escape is the format.)
# shellcheck disable=SC2059
for i in $(seq 0 255); do [ "$i" -eq 10 ] || [ "$i" -eq 13 ] || printf "\\$(printf %03o "$i")"; done > bytes
"$cli" --from windows-1251 --format bin --eol none -q bytes > mapped
octal() { od -An -v -to1 "$1" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//; s/ /\\/g; s/^/\\/'; }
from_set=$(octal bytes)
to_set=$(octal mapped)

# Every kernel, and the UTF-8 path, must give what tr gives on the whole file
# (with LF line endings kept, and the final line break sumpleks-cli always writes).
tr "$from_set" "$to_set" < text.1251 > expected
[ "$(tail -c 1 expected | od -An -c | tr -d ' ')" == '\n' ] || printf '\n' >> expected
kernels=()
for kernel in scalar avx2 avx512vbmi; do
    if ! SUMPLEKS_KERNEL=$kernel "$cli" --version >/dev/null 2>&1; then
        echo "skipped: this processor has no $kernel" >&2
        continue
    fi
    SUMPLEKS_KERNEL=$kernel "$cli" --from windows-1251 --format bin --eol lf -q text.1251 > got
    cmp -s expected got || { echo "MISMATCH: the $kernel kernel differs from tr on the big file" >&2; exit 1; }
    kernels+=("$kernel")
done
"$cli" --format bin --eol lf -q text.utf8 > got
cmp -s expected got || { echo "MISMATCH: the UTF-8 path differs from tr on the big file" >&2; exit 1; }
echo "checked: the kernels ${kernels[*]} and the UTF-8 path give tr's bytes on the whole file" >&2
rm -f expected got

sink=out
best() {  # best NAME INPUT COMMAND...: fastest of $runs runs, in nanoseconds
    local name=$1 input=$2 bestns=""
    shift 2
    cat "$input" > /dev/null
    for _ in $(seq "$runs"); do
        rm -f out
        local start end
        start=$(date +%s%N)
        "$@" < "$input" > "$sink"
        end=$(date +%s%N)
        if [ -z "$bestns" ] || [ $((end - start)) -lt "$bestns" ]; then bestns=$((end - start)); fi
    done
    local bytes
    bytes=$(stat -c %s "$input")
    awk -v n="$name" -v t="$bestns" -v b="$bytes" 'BEGIN { printf "%-44s %8.3f s %7.2f GB/s\n", n, t / 1e9, b / t }' >&2
    echo "$bestns"
}

# pair NAME INPUT ARGS...: sumpleks-cli ARGS and the build before with the same,
# in turn, $runs times each; the best of each, and the first's as a share of the second's.
pair() {
    local name=$1 input=$2 new="" old=""
    shift 2
    cat "$input" > /dev/null
    for _ in $(seq "$runs"); do
        for which in new old; do
            local program=$cli start end
            [ "$which" == new ] || program=$before
            start=$(date +%s%N)
            "$program" "$@" < "$input" > /dev/null
            end=$(date +%s%N)
            if [ "$which" == new ]; then
                if [ -z "$new" ] || [ $((end - start)) -lt "$new" ]; then new=$((end - start)); fi
            elif [ -z "$old" ] || [ $((end - start)) -lt "$old" ]; then old=$((end - start)); fi
        done
    done
    awk -v n="$name" -v a="$new" -v b="$old" 'BEGIN { printf "    %-32s %8.3f s %8.3f s %6.2f\n", n, a / 1e9, b / 1e9, a / b }' >&2
}

echo "input: $size_mib MiB of Russian text in Windows-1251 ($(($(stat -c %s text.utf8) / 1048576)) MiB in UTF-8); best of $runs runs" >&2
for sink in out /dev/null; do
    echo >&2
    echo "output to $([ "$sink" == out ] && echo "a file in $dir" || echo /dev/null):" >&2
    dd_ns=$(best "dd bs=1M (Windows-1251 file)" text.1251 dd bs=1M status=none)
    cli_ns=$(best "sumpleks-cli --from windows-1251 bin" text.1251 "$cli" --from windows-1251 --format bin --eol none -q)
    tr_ns=$(best "tr with the same map" text.1251 tr "$from_set" "$to_set")
    iconv_ns=$(best "iconv -f CP1251 -t KOI8-R" text.1251 iconv -f CP1251 -t KOI8-R)
    cli8_ns=$(best "sumpleks-cli (UTF-8) bin" text.utf8 "$cli" --format bin --eol none -q)
    iconv8_ns=$(best "iconv -f UTF-8 -t KOI8-R" text.utf8 iconv -f UTF-8 -t KOI8-R)
    awk -v dd="$dd_ns" -v cli="$cli_ns" -v tr="$tr_ns" -v ic="$iconv_ns" -v cli8="$cli8_ns" -v ic8="$iconv8_ns" 'BEGIN {
        printf "  Windows-1251: sumpleks-cli / dd    = %.2f  (target at most 1.4)\n", cli / dd
        printf "  Windows-1251: tr / sumpleks-cli    = %.1f  (target at least 6)\n", tr / cli
        printf "  Windows-1251: iconv / sumpleks-cli = %.1f\n", ic / cli
        printf "  UTF-8: iconv / sumpleks-cli        = %.1f  (target at least 3)\n", ic8 / cli8
    }' >&2
done

# Ordinary prose: lines of 4 to 11 words (30-80 bytes) ended by CR LF, as a
# Windows editor writes them, PROSE_MIB (128) of it, the same with LF, in UTF-8,
# and as an assembler source of DB lines; output to /dev/null. Each path with
# the processor's own kernel and, where that is AVX-512, with SUMPLEKS_KERNEL=avx2
# too (the common PC's), against dd and iconv on the same input.
prose_mib=${PROSE_MIB:-128}
awk 'BEGIN {
    srand(87)
    n = split("и в не на что он с как это по но его к из Радио компьютер программа текст перекодировать " \
              "строка буква экран память ассемблер монитор клавиатура подпрограмма вывод символ ещё " \
              "объявление съёмка Щука чаща юг ящик эхо жёлтый цифра ФЛАГ 86РК 1987", w, " ")
    for (size = 0; size < 1048576; ) {
        words = 4 + int(rand() * 8); line = ""
        for (i = 0; i < words; i++) line = line (i ? " " : "") w[1 + int(rand() * n)] (rand() < 0.08 ? "," : "")
        printf "%s.\r\n", line; size += length(line) + 3
    }
}' | iconv -f UTF-8 -t CP1251 > prose1.1251
while [ "$(stat -c %s prose.1251 2>/dev/null || echo 0)" -lt $((prose_mib * 1048576)) ]; do cat prose1.1251 >> prose.1251; done
truncate -s $((prose_mib * 1048576)) prose.1251
tr -d '\r' < prose.1251 > prose-lf.1251
iconv -f CP1251 -t UTF-8 prose.1251 > prose.utf8
iconv -f CP1251 -t UTF-8 prose-lf.1251 > prose-lf.utf8
LC_ALL=C sed "s/^\(.*\)\r$/\tDB '\1',0Dh,0Ah\r/" prose.1251 > prose.asm
sink=/dev/null
default_kernel=$("$cli" --version 2>/dev/null | sed -n 's/.*kernel:* *\([a-z0-9]*\).*/\1/p' | head -n 1)
runs_kernels=("")
if SUMPLEKS_KERNEL=avx512vbmi "$cli" --version >/dev/null 2>&1 && SUMPLEKS_KERNEL=avx2 "$cli" --version >/dev/null 2>&1; then
    runs_kernels+=(avx2)
fi
echo >&2
echo "ordinary prose: $prose_mib MiB in Windows-1251, CR LF lines of 4 to 11 words; output to /dev/null" >&2
echo "(each path timed in turn with dd and iconv on its input, best of $runs each):" >&2

# keep_best VAR NS: VAR becomes NS where that is less, or where VAR is empty.
keep_best() { if [ -z "${!1}" ] || [ "$2" -lt "${!1}" ]; then printf -v "$1" '%s' "$2"; fi; }
# turns NAME INPUT ENCODING TARGET ARGS...: sumpleks-cli ARGS, dd and iconv
# (from ENCODING) on the same input, one after the other, $runs times: a machine
# whose speed drifts moves all three alike. Prints the best of sumpleks-cli,
# and that as a share of the best of dd and of iconv.
turns() {
    local name=$1 input=$2 encoding=$3 target=$4 cli_ns="" dd_ns="" iconv_ns="" start end
    shift 4
    cat "$input" > /dev/null
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        "$cli" "$@" < "$input" > /dev/null
        end=$(date +%s%N)
        keep_best cli_ns $((end - start))
        start=$(date +%s%N)
        dd bs=128K status=none < "$input" > /dev/null
        end=$(date +%s%N)
        keep_best dd_ns $((end - start))
        start=$(date +%s%N)
        iconv -f "$encoding" -t KOI8-R < "$input" > /dev/null
        end=$(date +%s%N)
        keep_best iconv_ns $((end - start))
    done
    awk -v n="$name" -v c="$cli_ns" -v d="$dd_ns" -v i="$iconv_ns" -v t="$target" \
        'BEGIN { printf "    %-28s %7.3f s %6.2f %6.2f  %s\n", n, c / 1e9, c / d, c / i, t }' >&2
}
for kernel in "${runs_kernels[@]}"; do
    export SUMPLEKS_KERNEL=$kernel
    label=${kernel:-$default_kernel}
    [ -n "$kernel" ] || label="${label:-the best} (the processor's best)"
    echo "  kernel: $label" >&2
    printf "    %-28s %9s %6s %6s\n" "" "time" "/ dd" "/ iconv" >&2
    turns "UTF-8 to text, no options" prose.utf8 UTF-8 "(the default path: target at most 1.5 of dd)"
    turns "UTF-8 LF to text, no options" prose-lf.utf8 UTF-8 "(target at most 1.5 of dd)"
    turns "Windows-1251 CR LF to bin" prose.1251 CP1251 "(target at most 1.3 of dd)" \
        --from windows-1251 --format bin -q
    turns "Windows-1251 LF to bin" prose-lf.1251 CP1251 "(a CR written before each LF; target at most 1.5 of dd)" \
        --from windows-1251 --format bin -q
    turns "UTF-8 to bin" prose.utf8 UTF-8 "(target at most 0.1 of iconv)" --format bin -q
    turns "--format text" prose.1251 CP1251 "" --from windows-1251 --format text -q
    turns "--format asm" prose.1251 CP1251 "" --from windows-1251 --format asm -q
    turns "--source asm" prose.asm CP1251 "" --from windows-1251 --source asm --asm pasmo -q
    if [ -n "$before" ]; then
        printf "    %-32s %10s %10s %6s\n" "side by side with the build before" "this" "before" "share" >&2
        pair "UTF-8 to text, no options" prose.utf8
        pair "Windows-1251 CR LF to bin" prose.1251 --from windows-1251 --format bin -q
        pair "Windows-1251 LF to bin" prose-lf.1251 --from windows-1251 --format bin -q
        pair "UTF-8 to bin" prose.utf8 --format bin -q
        pair "--format text" prose.1251 --from windows-1251 --format text -q
        pair "--format asm" prose.1251 --from windows-1251 --format asm -q
        pair "--source asm" prose.asm --from windows-1251 --source asm --asm pasmo -q
    fi
done
unset SUMPLEKS_KERNEL
# Memory stays flat: the peak for the whole prose is the peak for its first MiB.
if [ -x /usr/bin/time ]; then
    head -c 1048576 prose.1251 > small.1251
    for args in "--format bin" "--format text" "--format asm"; do
        # shellcheck disable=SC2086  # (args is several options, split on purpose)
        small=$(/usr/bin/time -f %M "$cli" --from windows-1251 $args -q small.1251 2>&1 >/dev/null)
        # shellcheck disable=SC2086
        whole=$(/usr/bin/time -f %M "$cli" --from windows-1251 $args -q prose.1251 2>&1 >/dev/null)
        printf "  peak memory %-14s 1 MiB %6.1f MB, %d MiB %6.1f MB\n" "$args:" "$(awk -v k="$small" 'BEGIN { print k / 1024 }')" \
            "$prose_mib" "$(awk -v k="$whole" 'BEGIN { print k / 1024 }')" >&2
    done
    rm -f small.1251
fi
rm -f prose1.1251 prose.1251 prose-lf.1251 prose.utf8 prose-lf.utf8 prose.asm

# Start-up: a one-line file, as a build system calls it once per file, against
# cat on the same file: batches of 100 runs of each in turn, the best batch of
# each of 7.
printf 'Привет, мир!\n' > one.txt
cli_ns="" cat_ns=""
for _ in $(seq 7); do
    start=$(date +%s%N)
    for _ in $(seq 100); do "$cli" one.txt > /dev/null; done
    end=$(date +%s%N)
    keep_best cli_ns $((end - start))
    start=$(date +%s%N)
    for _ in $(seq 100); do cat one.txt > /dev/null; done
    end=$(date +%s%N)
    keep_best cat_ns $((end - start))
done
echo >&2
awk -v c="$cli_ns" -v k="$cat_ns" 'BEGIN {
    printf "start-up, a one-line file: sumpleks-cli %.2f ms, cat %.2f ms a run: %.2f of cat (target at most 1.2)\n",
        c / 1e8, k / 1e8, c / k }' >&2
rm -f one.txt

# Memory: a 1 GiB input streams through in constant memory, whatever the format,
# and so does a single line of 1 GiB; and so does every format written to a pipe,
# as it is made (the formats of one block stop at the machine's memory).
if [ -x /usr/bin/time ]; then
    echo >&2
    for _ in 1 2 3 4; do cat text.1251; done > big.1251
    tr -d '\n' < big.1251 > oneline.1251
    rm -f text.utf8
    for args in "--from windows-1251 --format bin" "--from windows-1251 --format asm" \
                "--from windows-1251 --format text"; do
        for input in big.1251 oneline.1251; do
            # shellcheck disable=SC2086  # (args is several options, split on purpose)
            rss=$(/usr/bin/time -f %M "$cli" $args -q "$input" 2>&1 >/dev/null)
            printf "peak memory, 1 GiB %-12s sumpleks-cli %-34s %6.1f MB (target under 20)\n" \
                "$input:" "$args" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" >&2
        done
    done
    for format in text bin asm hex c screen png tape program; do
        # (a format of one block refuses so long a text: its peak is the reading up to there)
        /usr/bin/time -f %M -o rss "$cli" --from windows-1251 --format "$format" -q big.1251 2>/dev/null | cat > /dev/null ||
            true
        printf "peak memory, 1 GiB to a pipe:  sumpleks-cli --format %-22s %6.1f MB (target under 20)\n" \
            "$format" "$(tail -n 1 rss | awk '{ print $1 / 1024 }')" >&2
    done
    /usr/bin/time -f %M -o rss "$cli" --decode --from bin -q big.1251 2>/dev/null | cat > /dev/null
    printf "peak memory, 1 GiB to a pipe:  sumpleks-cli %-31s %6.1f MB (target under 20)\n" "--decode --from bin" \
        "$(tail -n 1 rss | awk '{ print $1 / 1024 }')" >&2
    rm -f rss
    rm -f big.1251 oneline.1251
fi
