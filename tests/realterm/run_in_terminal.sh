#!/bin/sh
# Runs inside a terminal emulator: PROGRAM with its ARGUMENTS, RUNS times one
# after the other, with each run's process number and exit status, and the
# terminal's line mode and keyboard protocol flags before and after, in FOLDER.
# usage: run_in_terminal.sh FOLDER PROBE RUNS PROGRAM [ARGUMENTS...]
folder=$1
probe=$2
runs=$3
shift 3
stty -g >"$folder/mode-before"
"$probe" >"$folder/keyboard-before"
run=1
while [ "$run" -le "$runs" ]; do
    # The number is written before the program replaces the shell that wrote it.
    sh -c 'echo $$ >"$0.tmp" && mv "$0.tmp" "$0" && exec "$@"' "$folder/pid-$run" "$@"
    echo $? >"$folder/status-$run.tmp"
    mv "$folder/status-$run.tmp" "$folder/status-$run"
    run=$((run + 1))
done
stty -g >"$folder/mode-after"
"$probe" >"$folder/keyboard-after"
: >"$folder/done"
