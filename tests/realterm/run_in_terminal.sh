#!/bin/sh
# Runs inside a terminal emulator: PROGRAM with its ARGUMENTS, RUNS times one
# after the other. Into FOLDER go the terminal's line mode and keyboard
# protocol flags before the first run, and for each run its process number,
# then the mode and flags after it, then its exit status.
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
    status=$?
    stty -g >"$folder/mode-after-$run"
    "$probe" >"$folder/keyboard-after-$run"
    echo "$status" >"$folder/status-$run.tmp"
    mv "$folder/status-$run.tmp" "$folder/status-$run"
    run=$((run + 1))
done
