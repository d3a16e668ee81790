# Shared by scripts/fuzz.sh and scripts/test-fuzz.sh (sourced, from the
# repository root): the fuzzing build and how each target is run.

# Compiles the libraries once more with coverage and sanitizers (clang) into
# build-fuzz/ and links every fuzz target against them.
build_fuzz_targets() {
  cmake -S . -B build-fuzz -G Ninja -DBRIMVALE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build build-fuzz --target fuzz_targets
}

# One name per tests/fuzz/<name>.cpp, so a target missing from the build shows.
fuzz_target_names() {
  for source in tests/fuzz/*_fuzz.cpp; do basename "$source" .cpp; done
}

# The committed seeds of a target; the roast-log targets use the log fixtures.
fuzz_seeds_of() {
  case $1 in
    alog_*) echo tests/fixtures/alog ;;
    *) echo "tests/fuzz/corpus/${1%_fuzz}" ;;
  esac
}

# run_fuzz_target NAME [libFuzzer flags] [corpus dir that receives new inputs]
# The seeds come last, so libFuzzer reads them but never writes there.
run_fuzz_target() {
  local name=$1
  shift
  local extra=(-artifact_prefix="build-fuzz/crashes/$name-")
  local dict="tests/fuzz/${name%_fuzz}.dict"
  [ -f "$dict" ] && extra+=(-dict="$dict")
  # The log parser reports to stderr on every input; crash reports still show.
  case $name in alog_*) extra+=(-close_fd_mask=2) ;; esac
  mkdir -p build-fuzz/crashes
  "build-fuzz/tests/fuzz/$name" "${extra[@]}" "$@" "$(fuzz_seeds_of "$name")"
}
