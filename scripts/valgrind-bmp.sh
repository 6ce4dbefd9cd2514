#!/usr/bin/env bash
# Builds the BMP reader's tests in the normal (unsanitized) build folder build/
# and runs those on the BMP suite's good and bad files, on every cut of small
# files, on crafted faulty headers and run-length data, and on files read as
# they are decoded (each cut of small ones) under valgrind's
# memcheck: every read outside a file's bytes, every use of memory that was
# never set and every leak is an error. Exits non-zero on any error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target BmpReader_test
valgrind --error-exitcode=1 --leak-check=full --track-origins=yes --quiet \
  build/BmpReader_test --gtest_brief=1 \
  --gtest_filter='*BmpBadSuite.*:*BmpGoodSuite.*:BmpHeaders.*:BmpRunLength.*:BmpFromFile.*'
echo "valgrind-bmp: no memory error"
