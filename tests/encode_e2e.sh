#!/usr/bin/env bash
# End-to-end tests of zel-encode: warnings, errors and the rule that a
# failed run leaves an existing corpus untouched and no partial files.
# Usage: encode_e2e.sh ZEL_ENCODE WORKDIR DATADIR
set -u
enc=$1 work=$2 data=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect STATUS PATTERN CMD...: runs CMD, checks exit status and that stderr
# matches the extended regular expression PATTERN.
expect() {
  local status=$1 pattern=$2; shift 2
  "$@" >out.txt 2>err.txt
  local rc=$?
  [ "$rc" -eq "$status" ] || fail "exit $rc, wanted $status: $*"
  grep -Eq -- "$pattern" err.txt || { fail "no '$pattern' from: $*"; cat err.txt; }
}

base=(--corpus t --data data --registry reg --attribute lemma --attribute pos --structure s:id)

# A good corpus to protect.
printf '<s id="a">\nx\tx\tN\n</s>\n' > good.vrt
expect 0 'corpus t: 1 tokens' "$enc" "${base[@]}" --verify good.vrt
cp -r data data.before; cp reg/t reg.before

# Warnings: file and line for each; the corpus is still written.
printf '<s id="1">\n<s>\na\tb\n</s>\nc\td\te\tf\n</s>\n</x>\n<u>\n<s id="2">\n</s>\n<s id="3">\ng\th\ti\n' > warn.vrt
expect 0 'warn.vrt:2: <s> inside the <s> opened at warn.vrt:1' "$enc" "${base[@]}" --corpus w --data wdata warn.vrt
for p in 'warn.vrt:3: only 2 of 3 columns' 'warn.vrt:5: more than 3 columns' \
         'warn.vrt:8: element <u> is not declared' 'warn.vrt:10: <s> opened at warn.vrt:9 holds no tokens' \
         'region not closed|is not closed; it ends at the last token'; do
  grep -Eq -- "$p" err.txt || fail "warning '$p' missing"
done
grep -q '</x>' err.txt && fail "end tag of an undeclared element reported twice"

# Errors: each leaves corpus t exactly as it was and no scratch directory.
printf 'ok\tok\tok\nbad\xff\tx\ty\n' > badutf8.vrt
expect 1 'badutf8.vrt:2: not valid utf8' "$enc" "${base[@]}" badutf8.vrt
expect 1 'cannot open missing.vrt' "$enc" "${base[@]}" missing.vrt
: > empty.vrt
expect 1 'no tokens' "$enc" "${base[@]}" empty.vrt
expect 1 'unknown character set' "$enc" "${base[@]}" --charset klingon good.vrt
expect 1 'needs --compress' "$enc" "${base[@]}" --drop-uncompressed good.vrt
expect 1 'invalid attribute name' "$enc" "${base[@]}" --attribute 'a b' good.vrt
expect 1 'declared twice' "$enc" "${base[@]}" --attribute lemma good.vrt
expect 1 '--corpus ID is required' "$enc" --data data --registry reg good.vrt
expect 1 'unknown option --frobnicate' "$enc" "${base[@]}" --frobnicate good.vrt
printf 'x\tx\tN\n<!-- never closed\ny\ty\tN\n' > comment.vrt
expect 1 'comment.vrt:2: the comment "<!--" is not closed' "$enc" "${base[@]}" comment.vrt
mkdir -p other && echo keep > other/notes.txt
expect 1 'not a corpus file' "$enc" "${base[@]}" --data other good.vrt
[ -f other/notes.txt ] || fail "a foreign directory was touched"
diff -r data data.before >/dev/null || fail "a failed run changed the corpus"
cmp -s reg/t reg.before || fail "a failed run changed the registry file"
ls -d data.zel-* reg/*.zel-* 2>/dev/null && fail "scratch files left behind"

# Data directories that are or hold the registry directory or file, however
# spelt: refused before anything is created or moved.
while IFS='|' read -r data_arg registry_arg message; do
  expect 1 "$message" "$enc" "${base[@]}" --corpus u --data "$data_arg" --registry "$registry_arg" good.vrt
done <<'EOF'
x/../r1|r1|--data and --registry must be different directories
r2/./u|r2|--data must not be the registry file .*/r2/u
d3|d3/x/../reg|--registry must not be inside --data
EOF
ls -d x r1 r2 d3 2>/dev/null && fail "a refused run created or moved files"

# Replacing a corpus: the new one is complete, nothing of the old is left.
printf '<s id="b">\ny\ty\tN\nz\tz\tN\n</s>\n' > new.vrt
expect 0 'corpus t: 2 tokens' "$enc" "${base[@]}" --compress --drop-uncompressed --verify new.vrt
[ -f data/word.huf ] && [ ! -f data/word.corpus ] || fail "--drop-uncompressed files wrong"
ls -d data.zel-* 2>/dev/null && fail "old corpus left behind"

# Empty values (the lexicons then hold a string without bytes).
printf 'a\t\tN\nb\t\tN\n' > emptycols.vrt
expect 0 'corpus e: 2 tokens' "$enc" "${base[@]}" --corpus e --data edata --verify emptycols.vrt

# Thousands of undeclared element and attribute names: a few warnings and
# one count for each kind.
awk 'BEGIN { for (i = 0; i < 20000; i++) printf "<e%d>\n<s a%d=\"1\">\nw\tw\tN\n</s>\n", i, i }' > names.vrt
expect 0 'element not declared: 20000 times in all, 20000 different \(19995 not shown\)' \
  "$enc" "${base[@]}" --corpus n --data ndata names.vrt
grep -q 'XML attribute not declared: 20000 times in all, 20000 different' err.txt ||
  fail "no count of the undeclared attributes"
[ "$(grep -c warning err.txt)" -le 20 ] || fail "$(grep -c warning err.txt) warning lines"

# Durability: the files of the new corpus and the registry file are on the
# disk before the renames that publish them, and the renames themselves
# before the old corpus is deleted and before the run ends.
if strace -o /dev/null true 2>/dev/null; then
  # (LeakSanitizer cannot work under ptrace.)
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -y -e trace=fsync,rename,renameat2,unlink -o trace.txt \
    "$enc" "${base[@]}" --quiet good.vrt || fail "traced run"
  awk -v dir="$(pwd -P)" -v files="$(ls data)" '
    function arg(n,  s, i) { s = $0; for (i = 1; i < 2 * n; i++) sub(/^[^"]*"/, "", s); sub(/".*/, "", s); return s }
    /fsync\(/ { p = $0; sub(/^[^<]*</, "", p); sub(/>.*/, "", p); synced[p] = 1
                 if (p == dir && moved) parent = 1; if (p == dir "/reg" && published) registry = 1 }
    /rename/ { from = arg(1); to = arg(2)
               if (to == dir "/data") { moved = 1; scratch = from; n = split(files, f, "\n")
                 for (k = 1; k <= n; k++) if (!synced[from "/" f[k]]) bad = bad " " f[k]
                 if (!synced[from]) bad = bad " (the directory)" }
               if (to == dir "/reg/t") { published = 1; if (!synced[from]) bad = bad " reg/t" } }
    /unlink\(/ && scratch != "" && index($0, scratch) && !parent { early = 1 }
    END { if (early) bad = bad " (old corpus deleted before the move was synced)"
          if (!moved || !published || !parent || !registry) bad = bad " (renames not synced)"
          if (bad != "") { print "not synced:" bad; exit 1 } }' trace.txt || fail "files not synced"
else
  echo "strace cannot trace here: the order of syncs and renames is not checked"
fi

# Latin-1 input is checked against its charset; CR LF line ends are read.
printf 'caf\xe9\tx\ty\r\n' > l1.vrt
expect 0 'corpus l: 1 tokens' "$enc" "${base[@]}" --corpus l --data ldata --charset latin1 --verify l1.vrt
printf 'a\tb\tc\n' | "$enc" "${base[@]}" --corpus stdin --data sdata --quiet - 2>err.txt || fail "stdin input"

# Alignment: errors for unusable input, then a bead file.
printf 'x\tx\tN\ny\ty\tN\n' > two.vrt
"$enc" "${base[@]}" --corpus aa --data aadata --quiet two.vrt && "$enc" "${base[@]}" --corpus bb --data bbdata --quiet two.vrt
printf '0 0 0 5\n' > beads_bad.txt
expect 1 'not inside the target corpus' "$enc" align --registry reg --source aa --target bb --beads beads_bad.txt
printf '0 0\n' > beads_short.txt
expect 1 'beads_short.txt:1: expected four positions' "$enc" align --registry reg --source aa --target bb --beads beads_short.txt
expect 1 'has no annotations' "$enc" align --registry reg --source aa --target bb --by s
printf '# s_start s_end t_start t_end\n0 0 0 0\n1 1 1 1\n' > beads.txt
expect 0 'aligned aa with bb: 2 beads' "$enc" align --registry reg --source aa --target bb --beads beads.txt
grep -qx 'ALIGNED bb' reg/aa || fail "ALIGNED line missing"
"$enc" align --quiet --registry reg --source aa --target bb --beads beads.txt
[ "$(grep -c '^ALIGNED bb' reg/aa)" -eq 1 ] || fail "ALIGNED line repeated"
# Hand-computed .alx: beads (0,0,0,0) and (1,1,1,1); .alg: points (0,0), (1,1), (2,2).
[ "$(od -An -tx1 aadata/bb.alx | tr -d ' \n')" = "00000000000000000000000000000000""00000001000000010000000100000001" ] || fail ".alx bytes"
[ "$(od -An -tx1 aadata/bb.alg | tr -d ' \n')" = "000000000000000000000001000000010000000200000002" ] || fail ".alg bytes"

"$enc" --help | grep -q -- '--drop-uncompressed' || fail "--help lacks an option"
[ "$failures" -eq 0 ] && echo "all zel-encode end-to-end checks passed"
exit $((failures > 0))
