#!/bin/sh
# The whole update stopped and resumed at every version of the version list on MariaDB (CI stops at the
# first version of each group of steps only; PostgreSQL stops at every version in CI). Run by hand from the
# tree root after building schemaupdate_server_tests in build-asan, with the test servers started:
#   scripts/test-servers start; eval "$(scripts/test-servers env)"; bench/schemaupdate_sweep.sh
# Prints the case's result and the time it took.
set -eu
build=${1:-build-asan}
start=$(date +%s)
QO_SWEEP_ALL=1 "$build/tests/schemaupdate_server_tests" --gtest_filter='UpdateMariaDb.RunStoppedAtEachVersion'
echo "sweep of every version on MariaDB: $(($(date +%s) - start)) s"
