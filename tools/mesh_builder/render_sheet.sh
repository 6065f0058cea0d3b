#!/bin/sh
# Draws docs/meshes.png, the sheet of the seven meshes, with mesh_view from a build folder
# (which embeds data/meshes.bin as built): render_sheet.sh BUILD_DIR
set -e
build=${1:?usage: render_sheet.sh BUILD_DIR}
here=$(dirname "$0")
"$build/tools/mesh_view/mesh_view" --sheet "$here/meshes.sheet" --columns 3 --palette grey \
    --background 202830 --out "$here/../../docs/meshes.png"
