#!/usr/bin/env bash
# fuzz/run.sh TARGET SECONDS: builds TARGET (e.g. fuzz_job_reader) with clang and libFuzzer in
# build-fuzz and runs it for SECONDS over a copy of its seed corpus (fuzz/corpus/NAME, NAME being
# TARGET without "fuzz_"). Fails when the fuzzer finds a crash; the input that crashed is left in
# build-fuzz/artifacts/NAME/. Minimise it (TARGET -minimize_crash=1 FILE) and keep it in
# fuzz/crashers/NAME/, where the tests replay it. FUZZ_SEED=N fixes libFuzzer's seed.
set -euo pipefail
target=${1:?usage: fuzz/run.sh TARGET SECONDS}
seconds=${2:?usage: fuzz/run.sh TARGET SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${STAMP_FUZZ_BUILD:-$root/build-fuzz}
name=${target#fuzz_}
corpus=$root/fuzz/corpus/$name
[ -d "$corpus" ] || { echo "fuzz/run.sh: no corpus $corpus" >&2; exit 2; }

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DSTAMP_FUZZ=ON -DSTAMP_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "$target" -j "${STAMP_FUZZ_JOBS:-4}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/artifacts/$name"
cp -r "$corpus/." "$work/corpus/"
options=(-max_total_time="$seconds" -max_len=65536 -timeout=10 -print_final_stats=1
         -artifact_prefix="$build/artifacts/$name/")
[ -f "$root/fuzz/$name.dict" ] && options+=(-dict="$root/fuzz/$name.dict")
# FUZZ_SEED fixes the mutation sequence: CI replays the same campaign each run (a gate, not a
# search); without it every run explores anew.
[ -n "${FUZZ_SEED:-}" ] && options+=(-seed="$FUZZ_SEED")
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$build/fuzz/$target" "${options[@]}" "$work/corpus"
