#!/usr/bin/env bash
# Seeds of the finisher target: marked states taken from real crash replays, one of each kind of record (a
# FAT resize, an HPFS grow, an HPFS shrink's commit and a window of its moves, a conversion, a FAT move of a
# primary and of a logical partition, a move that copies every sector, a move of the extended partition's
# start, and the vacating windows of a conversion and of a FAT move, each marked smaller than its volume). The replays hand each crash image they finish to tests/support/finish_seed.cpp, which writes the
# first of each kind (the marked state's sectors, checksums to be put right, /IPE) when
# SORVANE_FINISH_SEEDS names a directory; the smallest of each kind is kept.
# Usage: tests/fuzz/seeds/make-finish-seeds.sh [build-dir]   (a build with the tests, e.g. build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out="$root/tests/fuzz/seeds/fuzz_finish_record"
states=$(mktemp -d) hostile=$(mktemp -d)
trap 'rm -rf "$states" "$hostile"' EXIT
SORVANE_FINISH_SEEDS="$states" ctest --test-dir "$build" -j4 --output-on-failure -R \
  'Cases/FatResizeCrash.*/Fat16GrowThatEmptiesTheFirstClusters|GrowCrash|HpfsShrinkCrash|ConversionCrash.AVolume|ConversionCrash.EveryWriteOf|ExtendedStartFinish|MoveFinish.AFatMoveWhoseLastCluster|Primary_TowardStart_Overlapping_Fat16_1of2|MiddleLogical_TowardEnd_Overlapping_Fat16_1of2|Primary_TowardEnd_Overlapping_Raw|MiddleLogical_TowardStart_Overlapping_Raw' \
  >/dev/null
rm -f "$out"/*
for kind in $(ls "$states" | sed 's/-[0-9a-f]*$//' | sort -u); do
  smallest=$(ls -S "$states/$kind"-???????????? | tail -1)
  cp "$smallest" "$out/$kind"
done
# The resize once more with its journal's block list to be filled as far as its record claims (flag bit 4).
cp "$out/fat-resize" "$out/fat-resize-filled-list"
printf '\x1b' | dd of="$out/fat-resize-filled-list" bs=1 count=1 conv=notrunc status=none
# A hostile state of the refusal table: the extended start's record whose new start is the first logical
# volume's boot sector, which the oracle guards as a logical partition of the marked chain.
SORVANE_FINISH_SEEDS="$hostile" ctest --test-dir "$build" --output-on-failure \
  -R 'HostileFinish.IsRefusedWithNothingWritten/ExtendedStartOntoTheFirstLogicalVolume( |$)' >/dev/null
cp "$hostile"/extended-start-* "$out/extended-start-onto-a-logical"
# Forgeries of a real interrupted move of the extended partition's start: a link holder named twice, and a
# link the record does not name (its addresses kept consistent, flag bit 5, so that changed links pass the
# table's address checks).
for forgery in LinkHolderNamedTwice:extended-start-holder-named-twice UnnamedLinkBackIntoTheChain:extended-start-unnamed-link; do
  rm -rf "$hostile" && mkdir -p "$hostile"
  SORVANE_FINISH_SEEDS="$hostile" ctest --test-dir "$build" --output-on-failure \
    -R "ExtendedStartForgery.IsRefusedWithNothingWritten/${forgery%%:*}( |$)" >/dev/null
  cp "$(ls "$hostile"/extended-start-* | head -1)" "$out/${forgery#*:}"
done
printf '\x2b' | dd of="$out/extended-start-unnamed-link" bs=1 count=1 conv=notrunc status=none
ls -l "$out"
