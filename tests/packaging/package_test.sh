#!/usr/bin/env bash
# Builds the Debian package with cpack in a temporary folder, then checks its file list, its
# dependencies, the desktop entry, the metainfo, the programs' --version and lintian's verdict.
# Nothing is installed on the system.
set -euo pipefail
build=$1 version=$2 qt=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() {
    echo "package test: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; fail "cpack failed"; }
deb="$out/ruvex_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$out")"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256; do
    icons+=("./usr/share/icons/hicolor/$size/apps/ruvex.png")
done
for f in ./usr/bin/ruvex ./usr/bin/ruvex-cli \
    ./usr/share/applications/org.ruvex.ruvex.desktop \
    ./usr/share/metainfo/org.ruvex.ruvex.metainfo.xml \
    "${icons[@]}" ./usr/share/icons/hicolor/scalable/apps/ruvex.svg \
    ./usr/share/man/man1/ruvex.1.gz ./usr/share/man/man1/ruvex-cli.1.gz \
    ./usr/share/doc/ruvex/copyright ./usr/share/doc/ruvex/changelog.gz; do
    grep -qxF "$f" <<<"$files" || fail "missing $f"
done

depends=$(dpkg-deb -f "$deb" Depends)
for lib in "libqt${qt}widgets" "libqt${qt}core"; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# The conversion tables are built in: ICU is needed to build the tests, not to run the program.
! grep -q "libicu" <<<"$depends" || fail "Depends names ICU: $depends"

# The window is Japanese: a font with its glyphs comes with it, and Qt's Japanese texts are
# recommended.
grep -q "fonts-noto-cjk | fonts-ipafont-gothic" <<<"$depends" || fail "Depends lacks a Japanese font: $depends"
grep -q "qt.*translations" <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends lacks Qt's translations"

dpkg-deb -x "$deb" "$out/root"
# Never the handler of folders: on a desktop without a file manager it would become the only one.
! grep -q '^MimeType=.*inode/directory' "$out/root/usr/share/applications/org.ruvex.ruvex.desktop" ||
    fail "the desktop entry claims folders"
# Every option of --help is in the man page.
man=$(zcat "$out/root/usr/share/man/man1/ruvex-cli.1.gz")
for option in --to --from --lf --bom --no-bom --long --gitignore --all --editorconfig -0 --null UNKNOWN ignorePaths; do
    grep -qF -- "${option//-/\\-}" <<<"$man" || grep -qF -- "$option" <<<"$man" || fail "ruvex-cli(1) lacks $option"
done
desktop-file-validate "$out/root/usr/share/applications/org.ruvex.ruvex.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net "$out/root/usr/share/metainfo/org.ruvex.ruvex.metainfo.xml" >"$out/as.log" 2>&1 ||
    { cat "$out/as.log"; fail "appstreamcli validate"; }
for program in ruvex ruvex-cli; do
    shown=$("$out/root/usr/bin/$program" --version)
    [[ $shown == "$program $version"* ]] || fail "$program --version says: $shown"
done

# Errors fail the test; warnings are listed in the log for whoever looks.
lintian --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1 || true
cat "$out/lintian.log"
if grep -q '^E:' "$out/lintian.log"; then
    fail "lintian reports errors"
fi
