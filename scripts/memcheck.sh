#!/usr/bin/env bash
# Runs every test program under valgrind memcheck: any error, and any memory
# definitely or indirectly lost, fails the run.  Each program is split into
# shards that run side by side.  The programs that the tests start (lexorn)
# are checked too.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/memcheck
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEXORN_BUILD_TESTS=ON \
  -DLEXORN_BUILD_EXAMPLES=OFF -DLEXORN_BUILD_BENCHMARKS=OFF -DLEXORN_INSTALL=OFF
cmake --build "$build" -j "$jobs"

logs="$build/valgrind"
rm -rf "$logs" && mkdir -p "$logs"
run_shard() { # program shards index
  GTEST_TOTAL_SHARDS=$2 GTEST_SHARD_INDEX=$3 valgrind -q --error-exitcode=99 \
    --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --show-leak-kinds=definite,indirect \
    --trace-children=yes --trace-children-skip='/bin/*,/usr/bin/*,*/sh' \
    "$1" --gtest_brief=1 >"$logs/$(basename "$1")-$3.log" 2>&1
}
export -f run_shard
export logs

status=0
for program in lexorn_unit_tests lexorn_library_tests lexorn_cli_tests; do
  echo "== $program under valgrind"
  if ! seq 0 $((jobs - 1)) | xargs -P "$jobs" -I{} bash -c "run_shard $build/bin/$program $jobs {}"; then
    status=1
    grep -l -E "ERROR SUMMARY: [1-9]|FAILED|definitely lost|indirectly lost" "$logs/$program"-*.log |
      while read -r log; do echo "--- $log"; cat "$log"; done
  else
    echo "check passed: $program under valgrind"
  fi
done
[ $status -eq 0 ] && echo "valgrind: no errors, nothing lost"
exit $status
