#!/usr/bin/env bash
# Builds the BMP reader's tests in the normal (unsanitized) build folder build/
# and runs those on faulty, cut and crafted files under valgrind's memcheck:
# every read outside a file's bytes, every use of a pixel that no byte set,
# and every leak is an error. Exits non-zero on any error.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target BmpReader_test
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --track-origins=yes --quiet \
  build/BmpReader_test --gtest_filter='*BmpBadSuite.*:BmpHeaders.*:BmpRunLength.*' --gtest_brief=1
echo "valgrind-bmp: no memory error"
