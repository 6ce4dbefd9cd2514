#!/usr/bin/env bash
# Builds the program and renders docs/screenshot.png: the Curves dialog over
# a sample picture, drawn on Qt's offscreen platform (no display needed).
# screenshot.sh [BUILD FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build}
scripts/setup.sh >/dev/null
scripts/build.sh "$folder" >/dev/null
mkdir -p docs
QT_QPA_PLATFORM=offscreen "$folder/velk-screenshot" docs/screenshot.png
echo "wrote docs/screenshot.png"
