#!/bin/sh
# Re-renders the committed PNG and ICO files after mixscribe.svg changed.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick; neither is needed to build.
set -e
cd "$(dirname "$0")"
for s in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w $s -h $s mixscribe.svg -o mixscribe-$s.png
done
/usr/bin/convert mixscribe-16.png mixscribe-24.png mixscribe-32.png mixscribe-48.png \
    mixscribe-64.png mixscribe-256.png mixscribe.ico
