#!/bin/sh
# The install step's registration of quiva:// in a scratch home: after it, the desktop database
# of the prefix lists the entry for the scheme and xdg-mime answers it as the default handler.
set -eu
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_DATA_DIRS="$scratch/prefix/share" XDG_CURRENT_DESKTOP=X-Generic
mkdir -p "$HOME" "$scratch/prefix/share/applications"
cp "$source_dir/packaging/com.bremtal.quiva.desktop" "$scratch/prefix/share/applications/"
unset DESTDIR || true
cmake -DCMAKE_INSTALL_PREFIX="$scratch/prefix" -P "$source_dir/packaging/register-scheme.cmake"
grep -q '^x-scheme-handler/quiva=.*com\.bremtal\.quiva\.desktop' \
  "$scratch/prefix/share/applications/mimeinfo.cache"
answer=$(xdg-mime query default x-scheme-handler/quiva)
[ "$answer" = com.bremtal.quiva.desktop ] || { echo "xdg-mime answers '$answer'"; exit 1; }
# A staged install registers nothing.
rm -f "$XDG_CONFIG_HOME/mimeapps.list" "$scratch/prefix/share/applications/mimeinfo.cache"
DESTDIR="$scratch/stage" cmake -DCMAKE_INSTALL_PREFIX="$scratch/prefix" \
  -P "$source_dir/packaging/register-scheme.cmake"
[ ! -e "$XDG_CONFIG_HOME/mimeapps.list" ] && [ ! -e "$scratch/prefix/share/applications/mimeinfo.cache" ]
echo ok
