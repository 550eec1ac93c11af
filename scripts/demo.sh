#!/usr/bin/env bash
# Builds kvsorvt, makes the sample disk image sample.img (unless it exists) and runs kvsorvt on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kvsorvt
[ -f sample.img ] || bash tests/fixtures/make-sample-image.sh sample.img
exec build/text/kvsorvt sample.img "$@"
