#!/usr/bin/env bash
# Installs the morphological dictionary that tools/rusdata derives the Russian
# paradigms from: the npm package az, pinned, into tools/rusdata/node_modules.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
want=0.2.3
dir="$root/tools/rusdata"
have=$(node -p "require('$dir/node_modules/az/package.json').version" 2>/dev/null || true)
if [ "$have" != "$want" ]; then
  echo "setup: installing az@$want for tools/rusdata"
  npm install --prefix "$dir" --no-save --no-package-lock --no-audit --no-fund "az@$want" >/dev/null
fi
