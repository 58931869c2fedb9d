#!/bin/sh
# The sweeps of the schema update that CI samples, run whole: the update stopped and resumed at every version
# of the version list on MariaDB (CI stops at the first version of each group of steps only; PostgreSQL stops
# at every version in CI), and a new deployment killed before the ledger row of each of its entries and run
# again, on both servers (CI kills a MariaDB deployment at the entries that once failed so and a sample of
# the others). Run by hand from the tree root after building schemaupdate_server_tests in build-asan, with
# the test servers started:
#   scripts/test-servers start; eval "$(scripts/test-servers env)"; bench/schemaupdate_sweep.sh
# Prints each case's result and the time it took.
set -eu
build=${1:-build-asan}
sweep() {
    start=$(date +%s)
    QO_SWEEP_ALL=1 "$build/tests/schemaupdate_server_tests" --gtest_filter="$1"
    echo "$2: $(($(date +%s) - start)) s"
}
sweep 'UpdateMariaDb.RunStoppedAtEachVersion' 'sweep of every version on MariaDB'
sweep '*.DeploymentKilledBeforeLedgerRows' 'new deployment killed before each ledger row, on both servers'
