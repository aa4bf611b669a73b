"""python3 check_manifests.py RELEASE VERSION PACKAGING AJV SCRATCH

The release's winget and Scoop manifests, which neither package manager can
try here: each is valid YAML or JSON, valid by its format's own schema (ajv,
PACKAGING/*/schema), names no key that the schema does not know (winget's
schema lets a misspelled key pass), carries the project's version, and names
the Windows ZIP by the sum SHA256SUMS gives it, with both programs on PATH
from where they are in the ZIP.
"""
import json
import subprocess
import sys
import zipfile
from pathlib import Path

import yaml

release, version, packaging, ajv, scratch = sys.argv[1:]
release, packaging, scratch = Path(release), Path(packaging), Path(scratch)
WINGET_ID = "keyremote.keyremote"
WINGET_VERSION = "1.6.0"
ZIP = f"keyremote-{version}-windows-x86_64.zip"
# What the README promises on PATH: both programs.
PROGRAMS = {"keyremote.exe", "keyremote-monitor.exe"}
# winget's files: the manifest type each holds.
WINGET_FILES = {
    f"{WINGET_ID}.yaml": "version",
    f"{WINGET_ID}.installer.yaml": "installer",
    f"{WINGET_ID}.locale.en-US.yaml": "defaultLocale",
}

faults = []


def fault(text):
    faults.append(text)


class Yaml12Loader(yaml.SafeLoader):
    """YAML as winget reads it: a date is a string, as in YAML 1.2's core schema."""


Yaml12Loader.yaml_implicit_resolvers = {
    first: [r for r in resolvers if r[0] != "tag:yaml.org,2002:timestamp"]
    for first, resolvers in yaml.SafeLoader.yaml_implicit_resolvers.items()
}


def unknown_keys(value, schema, root, where=""):
    """Keys of VALUE's objects that no 'properties' of SCHEMA (or of its
    alternatives) names, whatever additionalProperties allows."""
    def expand(node):
        while isinstance(node, dict) and "$ref" in node:
            target = root
            for part in node["$ref"].lstrip("#/").split("/"):
                target = target[part]
            node = target
        nodes = [node]
        for key in ("anyOf", "oneOf", "allOf"):
            for alternative in node.get(key, []):
                nodes.extend(expand(alternative))
        return nodes

    found = []
    nodes = expand(schema)
    if isinstance(value, dict):
        known = {}
        for node in nodes:
            for key, sub in node.get("properties", {}).items():
                known.setdefault(key, sub)
        if known:
            for key, sub in value.items():
                if key not in known:
                    found.append(f"{where}/{key}")
                else:
                    found += unknown_keys(sub, known[key], root, f"{where}/{key}")
    elif isinstance(value, list):
        for index, item in enumerate(value):
            for node in nodes:
                if "items" in node:
                    found += unknown_keys(item, node["items"], root, f"{where}/{index}")
                    break
    return found


def check_by_schema(name, data, schema_path):
    """DATA (of the file NAME) by ajv against the schema, then its keys."""
    as_json = scratch / (name + ".json")
    as_json.write_text(json.dumps(data))
    # Formats ajv does not know (winget's "long") are let pass: strict off.
    run = subprocess.run([ajv, "validate", "--spec=draft7", "--strict=false", "-c", "ajv-formats",
                          "-s", str(schema_path), "-d", str(as_json)],
                         capture_output=True, text=True)
    if run.returncode != 0:
        fault(f"{name} is not valid by {schema_path.name}:\n{run.stdout}{run.stderr}")
    schema = json.loads(schema_path.read_text())
    for key in unknown_keys(data, schema, schema):
        fault(f"{name}: {key} is no key of {schema_path.name}")


def load(name, loader):
    try:
        return loader((release / name).read_text())
    except (OSError, ValueError, yaml.YAMLError) as error:
        fault(f"{name} cannot be read: {error}")
        return None


sums = {}
for line in (release / "SHA256SUMS").read_text().splitlines():
    digest, artifact = line.split()
    sums[artifact] = digest
zip_sum = sums.get(ZIP)
with zipfile.ZipFile(release / ZIP) as archive:
    members = set(archive.namelist())
scratch.mkdir(parents=True, exist_ok=True)


def check_zip_link(name, url, digest):
    if not url.endswith("/" + ZIP):
        fault(f"{name}: {url} is not the release's {ZIP}")
    if digest.lower() != zip_sum:
        fault(f"{name}: hash {digest} is not SHA256SUMS' {zip_sum} for {ZIP}")


def check_programs(name, programs):
    for program in programs:
        if program not in members:
            fault(f"{name}: {program} is not in {ZIP} at that path")
    if set(programs) != PROGRAMS:
        fault(f"{name} puts {sorted(programs)} on PATH, not {sorted(PROGRAMS)}")


manifests = {}
for name, kind in WINGET_FILES.items():
    data = load(name, lambda text: yaml.load(text, Loader=Yaml12Loader))
    if data is None:
        continue
    manifests[kind] = data
    schema = packaging / "winget/schema" / f"manifest.{kind}.{WINGET_VERSION}.json"
    check_by_schema(name, data, schema)
    for key, wanted in (("ManifestType", kind), ("ManifestVersion", WINGET_VERSION),
                        ("PackageIdentifier", WINGET_ID), ("PackageVersion", version)):
        if data.get(key) != wanted:
            fault(f"{name}: {key} is {data.get(key)!r}, not {wanted!r}")

installer = manifests.get("installer")
if installer:
    files = installer.get("NestedInstallerFiles", [])
    for entry in files:
        path = entry.get("RelativeFilePath", "")
        alias = entry.get("PortableCommandAlias")
        if alias != path.removesuffix(".exe"):
            fault(f"installer: {path} is called {alias!r}, not by its own name")
    check_programs("installer", [entry.get("RelativeFilePath") for entry in files])
    for entry in installer.get("Installers", []):
        check_zip_link("installer", entry.get("InstallerUrl", ""), entry.get("InstallerSha256", ""))
    kinds = (installer.get("InstallerType"), installer.get("NestedInstallerType"))
    if kinds != ("zip", "portable"):
        fault("installer: not a ZIP of portable programs")

scoop = load("keyremote.json", json.loads)
if scoop is not None:
    check_by_schema("keyremote.json", scoop, packaging / "scoop/schema/schema.json")
    if scoop.get("version") != version:
        fault(f"keyremote.json: version {scoop.get('version')!r}, not {version!r}")
    check_zip_link("keyremote.json", scoop.get("url", ""), scoop.get("hash", ""))
    bins = scoop.get("bin", [])
    check_programs("keyremote.json", [bins] if isinstance(bins, str) else bins)

for text in faults:
    print("manifests:", text, file=sys.stderr)
if faults:
    sys.exit(1)
print(f"manifests: winget {WINGET_VERSION} and Scoop, valid, for {ZIP} {zip_sum}")
