#!/usr/bin/env bash
# check_msi.sh SOURCE RELEASE WORK SCRATCH VERSION E2E_TESTS
# The release's MSI, under Wine in a prefix of its own (SCRATCH/prefix):
# built again it has the same bytes; installed, both programs are in Program
# Files\keyremote and on the system PATH, and keys typed into the program
# found on PATH reach the game (the end-to-end cases of keys from a pipe); a
# later version replaces it in place; removed, its files, its folder and its
# PATH entry are gone. PATH never holds an empty entry, and removal leaves it
# as it was before.
set -euo pipefail
source=$1 release=$2 work=$3 scratch=$4 version=$5 e2e_tests=$6
name=keyremote-$version-windows-x86_64
msi=$release/$name.msi
fail() {
    echo "MSI: $*" >&2
    exit 1
}
[[ -f $msi ]] || fail "the release lacks $name.msi"
rm -rf "$scratch"
mkdir -p "$scratch"

# The step again into a folder of its own, from the same ZIP (under VERSION's
# name or a later one's), later and in another time zone.
build_msi() { # VERSION FOLDER
    mkdir -p "$2"
    cp "$release/$name.zip" "$2/keyremote-$1-windows-x86_64.zip"
    TZ=Asia/Tokyo cmake -DSTEP=msi -DSOURCE="$source" -DOUT="$2" -DWORK="$work" -DVERSION="$1" \
        -P "$source/cmake/release-step.cmake"
}
sleep 1
build_msi "$version" "$scratch/again"
cmp "$msi" "$scratch/again/$name.msi" || fail "two builds of $name.msi differ"
next=${version%.*}.$((${version##*.} + 1))
build_msi "$next" "$scratch/next"
next_msi=$scratch/next/keyremote-$next-windows-x86_64.msi

export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i >/dev/null 2>&1
wineserver -w
folder="$WINEPREFIX/drive_c/Program Files/keyremote"
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
product_code() {
    msiinfo export "$1" Property | tr -d '\r' | awk '$1 == "ProductCode" { print $2 }'
}
msiexec() { # what package
    wine msiexec "$1" "$2" /qn || fail "msiexec $1 $(basename "$2") failed"
    wineserver -w
}
system_path() {
    wine reg query "$environment" /v PATH | tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'
}
path_entries() {
    system_path | tr ';' '\n' | grep -c -x -F 'C:\Program Files\keyremote\' || true
}
# An empty entry (";;", or a ";" at either end) is the folder a command is
# started from, on some systems, and a sign of an entry taken out badly.
check_path_separators() { # after what
    local path
    path=$(system_path)
    [[ $path != *';;'* && $path != *';' && $path != ';'* ]] ||
        fail "after $1 the system PATH has a stray separator: $path"
}
registered() {
    wine reg query "$uninstall\\$1" >/dev/null 2>&1
}

check_installed() { # package
    for file in keyremote.exe keyremote-monitor.exe README.txt LICENSE.txt; do
        [[ -f $folder/$file ]] || fail "$(basename "$1") did not install $file into Program Files"
    done
    [[ $(path_entries) == 1 ]] ||
        fail "$(basename "$1"): the install folder is $(path_entries) times on PATH, not once"
    check_path_separators "installing $(basename "$1")"
    registered "$(product_code "$1")" || fail "$(basename "$1") is not registered as installed"
}

path_before=$(system_path)
msiexec /i "$msi"
check_installed "$msi"
for program in keyremote keyremote-monitor; do
    said=$(wine cmd /c "$program --version" </dev/null | tr -d '\r')
    [[ $said == "$program $version" ]] ||
        fail "$program on PATH says \"$said\", not \"$program $version\""
done
cat >"$scratch/keyremote-on-path" <<LAUNCHER
#!/bin/sh
exec wine cmd /c keyremote "\$@"
LAUNCHER
chmod +x "$scratch/keyremote-on-path"
KEYREMOTE_LAUNCHER=$scratch/keyremote-on-path "$e2e_tests" --gtest_brief=1 \
    --gtest_filter='Piped/StreamedKeys.*' >"$scratch/keys.log" 2>&1 ||
    fail "keys through the installed program fail: $(cat "$scratch/keys.log")"
# A filter that matches nothing passes too.
grep -q '^\[  PASSED  \] [1-9]' "$scratch/keys.log" ||
    fail "no case of keys ran: $(cat "$scratch/keys.log")"

msiexec /i "$next_msi"
check_installed "$next_msi"
! registered "$(product_code "$msi")" || fail "$next replaced nothing: $version is still installed"

msiexec /x "$next_msi"
[[ ! -e $folder ]] ||
    fail "removal left $(ls -A "$folder" | tr '\n' ' ')in Program Files\\keyremote"
[[ $(path_entries) == 0 ]] || fail "removal left the install folder on PATH"
check_path_separators "removal"
[[ $(system_path) == "$path_before" ]] ||
    fail "removal left the system PATH as \"$(system_path)\", not \"$path_before\""
! registered "$(product_code "$next_msi")" || fail "removal left the product registered"
echo "MSI: built twice the same, installed, upgraded to $next, removed"
