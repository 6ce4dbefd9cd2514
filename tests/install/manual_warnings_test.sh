#!/usr/bin/env bash
# The manual page renders without a single warning from man and groff, read
# as lintian reads it: manual_warnings_test.sh PAGE
set -euo pipefail
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null)
if [[ -n "$warnings" ]]; then
  echo "$1 has warnings:"
  echo "$warnings"
  exit 1
fi
echo "$1 renders without warnings"
