#!/usr/bin/env bash
# Generates the HTML API reference into build-docs/html (installs doxygen
# when missing); fails on any doxygen warning.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh doxygen
doxygen Doxyfile
echo "API reference: build-docs/html/index.html"
