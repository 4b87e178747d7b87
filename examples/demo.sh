#!/usr/bin/env bash
# The demo: prints the bundled example stamp mirrored, as a stamp is engraved, with a fresh profile
# in a temporary folder, draws a preview of the job, and says where both are.
set -euo pipefail
build=${1:-build}
stamp="$build/src/app/stamp"
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
profile="$out/win.ini"
echo "== stamp settings show (fresh profile $profile)"
"$stamp" --profile "$profile" settings show
echo "== stamp caps"
"$stamp" --profile "$profile" caps
echo "== stamp print examples/stamp.page --mirror (300 dpi, a piece of 70 x 45 mm)"
"$stamp" --profile "$profile" print "$here/stamp.page" -o "$out/stamp.prn" --mirror \
  --piece 70x45 --set PrintQuality=300dpi
echo "== stamp inspect"
"$stamp" --profile "$profile" inspect "$out/stamp.prn"
"$stamp" --profile "$profile" preview "$out/stamp.prn" -o "$out/stamp.png"
"$stamp" --profile "$profile" preview "$here/stamp.page" -o "$here/preview.png" --scale 1 --set PrintQuality=302 --set PaperType=0 --set PieceWidth=700 --set PieceLength=450
echo
echo "Profile:  $profile"
echo "Job:      $out/stamp.prn (mirrored: the stamp prints the right way round)"
echo "Preview:  $out/stamp.png (raster power as grey, cuts in red in cutting order)"
