#!/usr/bin/env bash
# The demo: runs the stamp command on a fresh profile in a temporary folder.
set -euo pipefail
build=${1:-build}
stamp="$build/src/app/stamp"
out=$(mktemp -d)
profile="$out/win.ini"
echo "== stamp settings show (fresh profile $profile)"
"$stamp" --profile "$profile" settings show
echo "== stamp caps"
"$stamp" --profile "$profile" caps
echo "Profile written to $profile"
