#!/bin/sh
# Writes the README's pictures of the More tab and the Music tab into docs/: runs the application
# on the sample walk and track with the More tab's script, then with the sample music library and
# the Music tab's script, and copies the screens shown in the README. Run from the repository's root after
# building (make build).
set -e
app=build/default/engine/run/zirezudiz
mkdir -p docs
rm -rf build/more-home build/music-home
"$app" --home build/more-home --accel samples/walk-jog-run-10min.csv --gpx samples/walk-jog-run-10min.gpx \
    --script samples/more-tab.script >/dev/null
"$app" --home build/music-home --accel samples/walk-jog-run-10min.csv --music samples/music \
    --speaker build/music-speaker.wav --script samples/music.script >/dev/null
for picture in more-menu more-settings more-sounds more-accel more-gps more-gps-end more-desired-weight \
    music-player music-playlist music-editing; do
    cp "build/$picture.png" "docs/$picture.png"
done
