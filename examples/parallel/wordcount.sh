#!/bin/sh
# Counts the words of a large file on every core, with GNU parallel:
#   sh examples/parallel/wordcount.sh FILE [BLOCK]
# parallel cuts FILE into parts of about BLOCK bytes (default 10M) at line
# ends and pipes each part into its own doro running wordcount.awk, as many
# at a time as there are cores; merge_counts.awk adds up the parts' counts.
# DORO names the doro to run (default: doro on PATH).
set -e
here=$(dirname "$0")
doro=${DORO:-doro}
parallel -q --pipepart -a "$1" --block "${2:-10M}" "$doro" -f "$here/wordcount.awk" |
    "$doro" -f "$here/merge_counts.awk"
