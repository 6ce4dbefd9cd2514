#!/usr/bin/env bash
# Sets up, builds and starts the program: run.sh [PICTURE]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
exec build/velk-curves "$@"
