#!/bin/sh
# Rewrites tests/generator/data/golden/*/expected.htm from the current generator.
# Usage: tests/generator/rebaseline.sh BUILD_DIR   (then review `git diff` before committing)
set -e
MIXSCRIBE_REBASELINE=1 "${1:?build directory}/bin/tst_generator" golden
