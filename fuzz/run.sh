#!/usr/bin/env bash
# Fuzzes the value rules, the pictures, the day numbers and the line encoding.
#   fuzz/run.sh [SECONDS]      fuzz for SECONDS (default 180)
# Builds the libFuzzer binary with clang 14 in fuzz/build, fuzzes from the inputs of
# fuzz/corpus, then merges and minimises everything back into fuzz/corpus (inputs that add no
# coverage are dropped). An input that breaks a rule is kept in fuzz/artifacts/ (not in git);
# the script then ends with status 1. Environment: FUZZ_WORKERS=N runs N processes (-fork).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
seconds=${1:-180}
workers=${FUZZ_WORKERS:-1}

die() { printf 'fuzz/run.sh: %s\n' "$*" >&2; exit 2; }
[[ $seconds =~ ^[1-9][0-9]*$ ]] || die "the number of seconds must be a whole number above 0, not '$seconds'"
[[ $workers =~ ^[1-9][0-9]*$ ]] || die "FUZZ_WORKERS must be a whole number above 0, not '$workers'"

compiler=
for candidate in clang++-14 clang++; do
  if command -v "$candidate" >/dev/null 2>&1; then compiler=$(command -v "$candidate"); break; fi
done
[ -n "$compiler" ] || die "clang++ not found (Debian: apt-get install clang-14)"

# libFuzzer and the sanitizer runtimes are Debian's libclang-rt-14-dev.
runtime_works() {
  local probe
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
  "$compiler" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
  local status=$?
  rm -rf "$probe"
  return $status
}
if ! runtime_works; then
  echo "fuzz/run.sh: the libFuzzer runtime is missing; installing libclang-rt-14-dev"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || die "no root rights to install libclang-rt-14-dev; install it with apt-get as root"
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends libclang-rt-14-dev >/dev/null
  runtime_works || die "$compiler still cannot link -fsanitize=fuzzer after installing libclang-rt-14-dev"
fi

build=$here/build
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDORKA_FUZZ=ON -DDORKA_TESTS=OFF -DDORKA_QT=OFF -DDORKA_SANITIZE=OFF >/dev/null
cmake --build "$build" --target value_rules_fuzzer
fuzzer=$build/fuzz/value_rules_fuzzer

corpus=$here/corpus
artifacts=$here/artifacts
mkdir -p "$corpus" "$artifacts"
scratch=$(mktemp -d /tmp/dorka-fuzz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/found" "$scratch/merged"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
options=(-max_len=1024 -timeout=10 -rss_limit_mb=2048 -dict="$here/value_rules.dict"
         -artifact_prefix="$artifacts/" -print_final_stats=1)
workers_option=()
[ "$workers" -gt 1 ] && workers_option=(-fork="$workers")

# New inputs go to the scratch folder; the committed corpus is only read here.
status=0
"$fuzzer" "${options[@]}" "${workers_option[@]}" -max_total_time="$seconds" "$scratch/found" "$corpus" ||
  status=$?

# Only the inputs that reach new code stay (edges alone, not how often they run, which keeps
# the corpus to a few hundred files); an input that crashes is left out of the merge.
"$fuzzer" "${options[@]}" -merge=1 -use_counters=0 "$scratch/merged" "$corpus" "$scratch/found"
if [ -n "$(ls -A "$scratch/merged")" ]; then
  find "$corpus" -mindepth 1 -maxdepth 1 -type f -delete
  cp "$scratch/merged"/* "$corpus"/
fi
echo "fuzz/run.sh: $(find "$corpus" -type f | wc -l) inputs in fuzz/corpus"

if [ "$status" -ne 0 ]; then
  echo "fuzz/run.sh: the fuzzer stopped with status $status; the input is in fuzz/artifacts/" >&2
  exit 1
fi
