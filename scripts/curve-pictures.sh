#!/usr/bin/env bash
# The salary-curve pictures of docs/: the demo company's chart at 379, 5,000 and 100,000
# employees, and a comparison of two periods (the earlier one made from the demo's file: every
# salary 5 % lower, the bands of levels 9 and up 4 % lower, the rest as they are).
#   scripts/curve-pictures.sh     (Release build, as ./run.sh build makes it)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
./run.sh build >/dev/null
dorka=$here/build/release/app/dorka
work=$(mktemp -d /tmp/dorka-pictures.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
args=(--cutoff 2026-12-31 --from 00 --to 99 --level-table 01 --level-var NIVEL --hay-var HAY
  --leasing LEAS:0001 --field-payroll PCAM:0010 --field-works PCAM:0020 --vehicle SVEH:0030
  --motorcycle SVEH:0040 --replace --quiet)
for n in 379 5000 100000; do
  "$dorka" make-demo --database "sqlite:$work/demo-$n.db" --employees "$n" --seed 424242 >/dev/null
  "$dorka" generate --database "sqlite:$work/demo-$n.db" --output "$work/curva-$n.txt" "${args[@]}" \
    >/dev/null 2>&1
  "$dorka" curve "$work/curva-$n.txt" -o "docs/curva_$n.png" --label "Diciembre 2026" >/dev/null
done
cp docs/curva_379.png docs/curva_salarial.png
# The earlier period: columns rewritten in place (fixed text: the value, then blanks).
python3 - "$work/curva-379.txt" "$work/curva-379-2025.txt" <<'PY'
import sys
columns = {"salary": (331, 10), "level": (397, 12), "min": (423, 10), "max": (434, 10)}
def field(line, name):
    at, width = columns[name]
    return line[at:at + width].strip()
def put(line, name, value):
    at, width = columns[name]
    return line[:at] + value.ljust(width)[:width] + line[at + width:]
with open(sys.argv[1], "rb") as src, open(sys.argv[2], "wb") as out:
    for raw in src:
        line = raw.decode("cp1252")
        if field(line, "salary").lstrip("-").isdigit():
            line = put(line, "salary", str(round(int(field(line, "salary")) * 0.95)))
            if field(line, "level").isdigit() and int(field(line, "level")) >= 9:
                for name in ("min", "max"):
                    line = put(line, name, str(round(int(field(line, name)) * 0.96)))
        out.write(line.encode("cp1252"))
PY
"$dorka" curve "$work/curva-379.txt" --compare "$work/curva-379-2025.txt" --label "Diciembre 2026" \
  --compare-label "Diciembre 2025" -o docs/curva_comparacion.png >/dev/null 2>&1
echo "docs/curva_379.png docs/curva_5000.png docs/curva_100000.png docs/curva_comparacion.png"
