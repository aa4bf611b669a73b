#!/usr/bin/env bash
# check_signature.sh SOURCE RELEASE SCRATCH VERSION
# The release's signing step with keys made here for this run, one without a
# password and one with a password in a file, then the install guide's verify
# command in a folder that holds the release's SHA256SUMS, one file it sums
# and the key's public half: it passes, and fails once that file is changed,
# even with SHA256SUMS summing the change.
set -euo pipefail
source=$1 release=$2 scratch=$3 version=$4
fail() {
    echo "signature: $*" >&2
    exit 1
}
verify=$(awk -v marker='<!-- verify command -->' -f "$source/.ci/readme-block.awk" \
    "$source/doc/installing.md")
[[ -n $verify ]] || fail "doc/installing.md has no code block after <!-- verify command -->"
artifact=keyremote-$version.tar.gz
rm -rf "$scratch"

sign() { # FOLDER [PASSWORD_FILE]
    cmake -DSTEP=sign -DSOURCE="$source" -DOUT="$1/release" -DVERSION="$version" \
        -DKEY="$1/secret.key" -DPASSWORD_FILE="${2:-}" -P "$source/cmake/release-step.cmake" </dev/null
}
verifies() { # FOLDER
    (cd "$1/release" && bash -euo pipefail -c "$verify") >"$1/verify.log" 2>&1
}

for key in plain encrypted; do
    folder=$scratch/$key
    mkdir -p "$folder/release"
    cp "$release/SHA256SUMS" "$release/$artifact" "$folder/release/"
    keys=(-p "$folder/release/keyremote.pub" -s "$folder/secret.key")
    password=
    if [[ $key == plain ]]; then
        minisign -G -W "${keys[@]}" </dev/null >/dev/null
    else
        password=$folder/password
        printf 'a password for this run\n' >"$password"
        cat "$password" "$password" | minisign -G "${keys[@]}" >/dev/null 2>&1
    fi
    sign "$folder" "$password"
    verifies "$folder" ||
        fail "$key key: the guide's command fails on the release: $(cat "$folder/verify.log")"
    # The same key signs the same sums alike, a second later too: the release
    # stays reproducible.
    cp "$folder/release/SHA256SUMS.minisig" "$folder/first.minisig"
    sleep 1
    sign "$folder" "$password"
    cmp "$folder/first.minisig" "$folder/release/SHA256SUMS.minisig" ||
        fail "$key key: two signatures of one SHA256SUMS differ"

    printf 'changed' >>"$folder/release/$artifact"
    ! verifies "$folder" || fail "$key key: the guide's command passes a changed $artifact"
    changed=$(sha256sum "$folder/release/$artifact" | cut -d' ' -f1)
    sed -i "s/^[0-9a-f]*  $artifact\$/$changed  $artifact/" "$folder/release/SHA256SUMS"
    grep -q "^$changed  $artifact\$" "$folder/release/SHA256SUMS" ||
        fail "SHA256SUMS lacks $artifact"
    ! verifies "$folder" || fail "$key key: the guide's command passes a changed SHA256SUMS"
done
echo "signature: both keys sign alike twice; the guide's command passes the release, fails a change"
