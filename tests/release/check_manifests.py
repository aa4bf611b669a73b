"""python3 check_manifests.py RELEASE VERSION

The release's winget and Scoop manifests, which neither package manager can
try here: each is valid YAML or JSON with the fields its format requires, each
value of the kind the format wants, and no key beyond those the tables below
know (winget's own schema lets a misspelled key pass: here it fails; a key the
manifests come to use is added to its table, with its kind as the format
defines it). Each carries the project's version and names the Windows ZIP by
the sum SHA256SUMS gives it, with both programs on PATH from where they are in
the ZIP.
"""
import datetime
import json
import re
import sys
import zipfile
from dataclasses import dataclass, field
from pathlib import Path

import yaml

release, version = Path(sys.argv[1]), sys.argv[2]
WINGET_ID = "keyremote.keyremote"
WINGET_VERSION = "1.6.0"
ZIP = f"keyremote-{version}-windows-x86_64.zip"
# What the README promises on PATH: both programs.
PROGRAMS = {"keyremote.exe", "keyremote-monitor.exe"}


@dataclass
class Text:
    """A string matching PATTERN, of SHORTEST to LONGEST characters."""

    pattern: str = r".*"
    shortest: int = 1
    longest: int = 2048
    what: str = "a string"

    def accepts(self, value):
        return (isinstance(value, str) and self.shortest <= len(value) <= self.longest
                and re.fullmatch(self.pattern, value, re.DOTALL) is not None)


@dataclass
class Date(Text):
    """A calendar date as YYYY-MM-DD."""

    pattern: str = r"\d{4}-\d{2}-\d{2}"
    what: str = "a date YYYY-MM-DD"

    def accepts(self, value):
        try:
            return super().accepts(value) and bool(datetime.date.fromisoformat(value))
        except ValueError:
            return False


@dataclass
class Exact:
    value: str

    @property
    def what(self):
        return repr(self.value)

    def accepts(self, value):
        return value == self.value


@dataclass
class Record:
    """An object: the keys it may have, each with its kind, and those it must."""

    keys: dict
    required: set = field(default_factory=set)


@dataclass
class ListOf:
    """A list of one item or more, each of the kind ITEM."""

    item: object


def sized(shortest, longest):
    return Text(shortest=shortest, longest=longest, what=f"a string of {shortest}-{longest}")


def one_of(*values):
    return Text(pattern="|".join(map(re.escape, values)), what=f"one of {', '.join(values)}")


HTTPS_URL = Text(r"https://[^\s]+", what="an https URL")
SHA256 = Text(r"[0-9A-Fa-f]{64}", what="a SHA-256 of 64 hex digits")

# A part of a winget identifier: no dot, space, control character or one that
# Windows forbids in a file name.
WORD = r'[^.\s\\/:*?"<>|\x01-\x1f]{1,32}'
# winget 1.6.0, each manifest kind's keys as far as the project uses them.
WINGET_COMMON = {
    "PackageIdentifier": Text(rf"{WORD}(\.{WORD}){{1,7}}", longest=128, what="a dotted identifier"),
    "PackageVersion": Text(r'[^\\/:*?"<>|\x01-\x1f]+', longest=128, what="a version string"),
    "ManifestVersion": Exact(WINGET_VERSION),
}
LOCALE = Text(r"([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*",
              longest=20, what="a BCP 47 locale")
# Allowed both for all installers at the top and for one in Installers[]: the
# entry's own value replaces the top's.
INSTALLER_SETTINGS = {
    "InstallerType": one_of("msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix",
                            "burn", "pwa", "portable"),
    "NestedInstallerType": one_of("msix", "msi", "appx", "exe", "inno", "nullsoft", "wix", "burn",
                                  "portable"),
    "NestedInstallerFiles": ListOf(Record({
        "RelativeFilePath": sized(1, 512),
        "PortableCommandAlias": sized(1, 40),
    }, required={"RelativeFilePath"})),
    "ReleaseDate": Date(),
}
INSTALLER = Record(INSTALLER_SETTINGS | {
    "Architecture": one_of("x86", "x64", "arm", "arm64", "neutral"),
    "InstallerUrl": HTTPS_URL,
    "InstallerSha256": SHA256,
}, required={"Architecture", "InstallerUrl", "InstallerSha256"})
WINGET_REQUIRED = set(WINGET_COMMON) | {"ManifestType"}
WINGET = {
    f"{WINGET_ID}.yaml": Record(WINGET_COMMON | {
        "ManifestType": Exact("version"),
        "DefaultLocale": LOCALE,
    }, required=WINGET_REQUIRED | {"DefaultLocale"}),
    f"{WINGET_ID}.installer.yaml": Record(WINGET_COMMON | INSTALLER_SETTINGS | {
        "ManifestType": Exact("installer"),
        "Installers": ListOf(INSTALLER),
    }, required=WINGET_REQUIRED | {"Installers"}),
    f"{WINGET_ID}.locale.en-US.yaml": Record(WINGET_COMMON | {
        "ManifestType": Exact("defaultLocale"),
        "PackageLocale": LOCALE,
        "Publisher": sized(2, 256),
        "PackageName": sized(2, 256),
        "PackageUrl": HTTPS_URL,
        "License": sized(3, 512),
        "ShortDescription": sized(3, 256),
        "Moniker": Text(r"\S+", longest=40, what="one word of 1-40"),
    }, required=WINGET_REQUIRED | {"PackageLocale", "Publisher", "PackageName", "License",
                                   "ShortDescription"}),
}
# Scoop: the version is what it requires; a bucket's checks want the
# description, homepage and license; the URL, its hash and bin install the
# programs.
SCOOP = Record({
    "version": Text(r"[\w.\-+]+", what="a version of letters, digits and .-+_"),
    "description": Text(),
    "homepage": HTTPS_URL,
    "license": Text(),
    "url": HTTPS_URL,
    "hash": SHA256,
    "bin": ListOf(Text()),
}, required={"version", "description", "homepage", "license", "url", "hash", "bin"})

faults = []


def fault(message):
    faults.append(message)


def check_kind(name, where, value, kind):
    """VALUE (at WHERE in the file NAME) by its KIND, keys and all."""
    if isinstance(kind, Record):
        if not isinstance(value, dict):
            fault(f"{name}: {where or '/'} is not an object")
            return
        for key in sorted(kind.required - value.keys()):
            fault(f"{name}: {where}/{key} is missing")
        for key, item in value.items():
            if key in kind.keys:
                check_kind(name, f"{where}/{key}", item, kind.keys[key])
            else:
                fault(f"{name}: {where}/{key} is no key the format knows here")
    elif isinstance(kind, ListOf):
        if not isinstance(value, list) or not value:
            fault(f"{name}: {where} is not a list of one item or more")
            return
        for index, item in enumerate(value):
            check_kind(name, f"{where}/{index}", item, kind.item)
    elif not kind.accepts(value):
        fault(f"{name}: {where} is {value!r}, not {kind.what}")


class Yaml12Loader(yaml.SafeLoader):
    """YAML as winget reads it: a date is a string, as in YAML 1.2's core schema."""


Yaml12Loader.yaml_implicit_resolvers = {
    first: [r for r in resolvers if r[0] != "tag:yaml.org,2002:timestamp"]
    for first, resolvers in yaml.SafeLoader.yaml_implicit_resolvers.items()
}


def load(name, loader, kind):
    try:
        data = loader((release / name).read_text())
    except (OSError, ValueError, yaml.YAMLError) as error:
        fault(f"{name} cannot be read: {error}")
        return {}
    check_kind(name, "", data, kind)
    return data if isinstance(data, dict) else {}


sums = {}
for line in (release / "SHA256SUMS").read_text().splitlines():
    digest, artifact = line.split()
    sums[artifact] = digest
zip_sum = sums.get(ZIP)
with zipfile.ZipFile(release / ZIP) as archive:
    members = set(archive.namelist())


def check_zip_link(name, url, digest):
    if not str(url).endswith("/" + ZIP):
        fault(f"{name}: {url} is not the release's {ZIP}")
    if str(digest).lower() != zip_sum:
        fault(f"{name}: hash {digest} is not SHA256SUMS' {zip_sum} for {ZIP}")


def check_programs(name, programs):
    for program in programs:
        if program not in members:
            fault(f"{name}: {program} is not in {ZIP} at that path")
    if set(programs) != PROGRAMS:
        fault(f"{name} puts {sorted(programs)} on PATH, not {sorted(PROGRAMS)}")


winget = {}
for name, kind in WINGET.items():
    winget[name] = load(name, lambda text: yaml.load(text, Loader=Yaml12Loader), kind)
    for key, wanted in (("PackageIdentifier", WINGET_ID), ("PackageVersion", version)):
        if winget[name].get(key) != wanted:
            fault(f"{name}: {key} is {winget[name].get(key)!r}, not {wanted!r}")

name = f"{WINGET_ID}.installer.yaml"
installer = winget[name]
for index, entry in enumerate(installer.get("Installers") or []):
    # What winget installs for this entry: the top's settings, then its own.
    settings = {key: installer[key] for key in INSTALLER_SETTINGS if key in installer}
    settings |= entry if isinstance(entry, dict) else {}
    where = f"{name} /Installers/{index}"
    files = [nested for nested in settings.get("NestedInstallerFiles") or []
             if isinstance(nested, dict)]
    for nested in files:
        path = str(nested.get("RelativeFilePath", ""))
        alias = nested.get("PortableCommandAlias")
        if alias != path.removesuffix(".exe"):
            fault(f"{where}: {path} is called {alias!r}, not by its own name")
    check_programs(where, [str(nested.get("RelativeFilePath")) for nested in files])
    check_zip_link(where, settings.get("InstallerUrl", ""), settings.get("InstallerSha256", ""))
    kinds = (settings.get("InstallerType"), settings.get("NestedInstallerType"))
    if kinds != ("zip", "portable"):
        fault(f"{where}: not a ZIP of portable programs")

scoop = load("keyremote.json", json.loads, SCOOP)
if scoop.get("version") != version:
    fault(f"keyremote.json: version {scoop.get('version')!r}, not {version!r}")
check_zip_link("keyremote.json", scoop.get("url", ""), scoop.get("hash", ""))
bins = scoop.get("bin")
check_programs("keyremote.json", [str(entry) for entry in bins] if isinstance(bins, list) else [])

for message in faults:
    print("manifests:", message, file=sys.stderr)
if faults:
    sys.exit(1)
print(f"manifests: winget {WINGET_VERSION} and Scoop, valid, for {ZIP} {zip_sum}")
