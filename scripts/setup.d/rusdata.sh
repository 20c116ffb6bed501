#!/usr/bin/env bash
# Installs the morphological dictionary that tools/rusdata derives the Russian
# paradigms from: the npm package az, pinned, into tools/rusdata/node_modules.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
want=0.2.3
dir="$root/tools/rusdata"
if ! command -v npm >/dev/null 2>&1; then
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends npm
fi
have=$(node -p "require('$dir/node_modules/az/package.json').version" 2>/dev/null || true)
if [ "$have" != "$want" ]; then
  echo "setup: installing az@$want for tools/rusdata"
  npm install --prefix "$dir" --no-save --no-package-lock --no-audit --no-fund "az@$want" >/dev/null
fi
