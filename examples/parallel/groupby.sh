#!/bin/sh
# Groups the records of a large file by a key field on every core, with GNU
# parallel:
#   sh examples/parallel/groupby.sh FILE [BLOCK]
# Each part of about BLOCK bytes (default 10M, cut at line ends) is
# summarised by its own doro running groupby.awk; merge_groups.awk merges the
# parts' lines into one "key count sum min max mean" line per key.  KEY and
# VALUE choose the fields (default 1 and 3); DORO names the doro to run
# (default: doro on PATH).
set -e
here=$(dirname "$0")
doro=${DORO:-doro}
parallel -q --pipepart -a "$1" --block "${2:-10M}" \
    "$doro" -v KEY="${KEY:-1}" -v VALUE="${VALUE:-3}" -f "$here/groupby.awk" -f "$here/print_groups.awk" |
    "$doro" -f "$here/merge_groups.awk" -f "$here/print_groups.awk"
