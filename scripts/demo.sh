#!/usr/bin/env bash
# The whole analysis without a window, on the bundled sample series: connect the exposures,
# measure the zero order and the two first orders, simulate the mesh, and compare the
# measured energy ratios with the ratios of the synthetic truth.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cli="$root/build/src/cli/fringel-cli"
sample="$root/samples/fabric"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$sample"/* "$work"
cd "$work"

echo "Sample: $sample (5 exposures of a mesh of period 169, wire 51, angle 20 degrees)"
"$cli" connect -o fabric exp_0*.bmp
echo "Connected into fabric.mdt ($("$cli" info fabric.mdt))"

# The place and true peak height of order (i, j), from the sample's order list.
order() { awk -v i="$1" -v j="$2" '$1 == i && $2 == j { print $3 "," $4, $5 }' orders.txt; }
# The energy and its sigma measured next to a place on a layer ("Aperture", the default), and
# the energy older versions measured there ("Fine").
json() { sed -E "s/.*\"$1\": ([^,}]*).*/\1/"; }
aperture() { "$cli" measure "$1" --at "$2" --json; }
fine() { "$cli" measure "$1" --at "$2" --method fine --json | json E; }

# Every order's energy ± sigma and ratio ± sigma to the zero order, the legacy ratio beside.
table() {
    local layer="$1" at0 peak0 at peak
    read -r at0 peak0 <<<"$(order 0 0)"
    local zero e0 s0 f0
    zero="$(aperture "$layer" "$at0")"
    e0="$(json E <<<"$zero")"
    s0="$(json sigma <<<"$zero")"
    f0="$(fine "$layer" "$at0")"
    printf '%-7s %-9s %-18s %-18s %-10s %-8s\n' "order" "at" "energy" "E / E(0,0)" "Fine" "truth"
    for ij in "0 0" "0 1" "1 0"; do
        read -r i j <<<"$ij"
        read -r at peak <<<"$(order "$i" "$j")"
        local m e s f
        m="$(aperture "$layer" "$at")"
        e="$(json E <<<"$m")"
        s="$(json sigma <<<"$m")"
        f="$(fine "$layer" "$at")"
        awk -v o="($i,$j)" -v at="$at" -v e="$e" -v s="$s" -v e0="$e0" -v s0="$s0" -v f="$f" \
            -v f0="$f0" -v p="$peak" -v p0="$peak0" '
            # A value and its sigma, both rounded to the sigma'"'"'s two significant digits.
            function pm(v, sd,   d) {
                if (sd <= 0) return sprintf("%.4f", v)
                d = 1 - int(log(sd) / log(10) + (sd < 1 ? -0.9999999 : 0))
                if (d < 0) d = 0
                return sprintf("%." d "f ± %." d "f", v, sd)
            }
            # A column `w` characters wide ("±" takes two bytes and one column).
            function col(t, w) { return sprintf("%-" (w + (index(t, "±") ? 1 : 0)) "s", t) }
            BEGIN {
                r = e / e0; rs = (o == "(0,0)") ? 0 : r * sqrt((s / e) ^ 2 + (s0 / e0) ^ 2)
                printf "%-7s %-9s %s %s %-10.4f %-8.4f\n", o, at, col(pm(e, s), 18),
                    col(pm(r, rs), 18), f / f0, p / p0 }'
    done
}

echo
echo "Find on the connected layer (Aperture, the default; the ratios older versions measured"
echo "with Fine beside them; the truth is the sample's ratio of peak heights):"
table fabric.mdt
echo
echo "Trapezium model of the mesh (f g b0 a0 c originIntensity):"
"$cli" simulate --period 169 --diameter 51 --angle 20

echo
"$cli" merge -o merged.tif exp_0*.bmp 2>/dev/null
echo "Find on the measurement-grade merge of the same exposures (energies in adu/s):"
table merged.tif
echo
echo "Every order at once, on the merge:"
"$cli" orders merged.tif --csv orders.csv >/dev/null
echo "$(($(wc -l < orders.csv) - 1)) orders measured into orders.csv"
echo
echo "The mesh fitted to the measured orders (the series was made with a wire diameter of"
echo "51 / 169 = 0.30178 of the period and an inclination of 20 degrees):"
"$cli" fit orders.csv 2>&1 | sed 's/^/  /'
echo "(The synthetic series draws its orders equally spaced both ways, so its lattice says"
echo "nothing of the inclination: the warning about the lattice's spacings is expected here.)"
