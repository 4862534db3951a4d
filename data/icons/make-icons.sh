#!/usr/bin/env bash
# Draws the program's icon, a serial connector with the status lamp lit, in the
# two sizes the desktop asks for. Each size is drawn on its own pixel grid:
# a scaled-down 32 x 32 picture turns to mush at 16 x 16.
# Needs ImageMagick; run from anywhere, writes next to this script.
set -euo pipefail
cd "$(dirname "$0")"

command -v convert >/dev/null || { echo "make-icons.sh: ImageMagick's convert is missing" >&2; exit 1; }

# The PNGs carry no time stamps, so that drawing them again changes nothing.
png_opts=(-depth 8 -strip -define "png:exclude-chunks=date,time" -define png:color-type=6)

blue='#1f4e79'
shell='#d8dde3'
shell_edge='#5b6670'
pin='#2b2b2b'
lamp='#00ff00'

mkdir -p hicolor/32x32/apps hicolor/16x16/apps

convert -size 32x32 xc:none \
    -fill "$blue" -stroke none -draw 'roundrectangle 0,0 31,31 6,6' \
    -fill "$shell" -stroke "$shell_edge" -strokewidth 1 \
    -draw 'polygon 3.5,6.5 28.5,6.5 24.5,20.5 7.5,20.5' \
    -fill "$pin" -stroke none \
    -draw 'circle 8,11 9.4,11' -draw 'circle 12,11 13.4,11' -draw 'circle 16,11 17.4,11' \
    -draw 'circle 20,11 21.4,11' -draw 'circle 24,11 25.4,11' \
    -draw 'circle 10,16 11.4,16' -draw 'circle 14,16 15.4,16' \
    -draw 'circle 18,16 19.4,16' -draw 'circle 22,16 23.4,16' \
    -fill "$lamp" -stroke black -strokewidth 1 -draw 'circle 24.5,25.5 24.5,29' \
    "${png_opts[@]}" hicolor/32x32/apps/kelvora.png

convert -size 16x16 xc:none +antialias \
    -fill "$blue" -stroke none -draw 'roundrectangle 0,0 15,15 3,3' \
    -fill "$shell_edge" -draw 'polygon 1,2 14,2 12,9 3,9' \
    -fill "$shell" -draw 'polygon 2,3 13,3 11,8 4,8' \
    -fill "$pin" \
    -draw 'point 4,4' -draw 'point 6,4' -draw 'point 8,4' -draw 'point 10,4' -draw 'point 12,4' \
    -draw 'point 5,6' -draw 'point 7,6' -draw 'point 9,6' -draw 'point 11,6' \
    -fill black -draw 'rectangle 10,9 13,14' -draw 'rectangle 9,10 14,13' \
    -fill "$lamp" -draw 'rectangle 10,10 13,13' \
    "${png_opts[@]}" hicolor/16x16/apps/kelvora.png
