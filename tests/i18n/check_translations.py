#!/usr/bin/env python3
"""Fails when the English translation file is out of step with the sources.

Runs lupdate over the source folders into a copy of the translation file and compares: every
tr() text must already be in the file with a finished English translation, and the file must hold
no text the sources no longer use. Usage: check_translations.py LUPDATE REPO_DIR TS_FILE SOURCE_DIR...
"""
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

def messages(ts_path):
    found = {}
    root = ET.parse(ts_path).getroot()
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            key = (name, message.findtext("source"), message.findtext("comment") or "")
            translation = message.find("translation")
            kind = translation.get("type", "") if translation is not None else "missing"
            text = "".join(translation.itertext()) if translation is not None else ""
            found[key] = (kind, text)
    return found


def main():
    lupdate, repo, ts_file = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    committed = messages(ts_file)
    with tempfile.TemporaryDirectory() as tmp:
        copy = Path(tmp) / ts_file.name
        shutil.copy(ts_file, copy)
        dirs = [d for d in sys.argv[4:] if (repo / d).is_dir()]
        subprocess.run([lupdate, "-silent", "-locations", "none", "-no-obsolete", "-target-language", "en_US", "-I", str(repo),
                        "-extensions", "cpp,h,ui", *dirs, "-ts", str(copy)],
                       cwd=repo, check=True)
        current = messages(copy)
    problems = []
    for key in sorted(set(current) - set(committed)):
        problems.append("new text, not in the file: %s: %r" % (key[0], key[1]))
    for key in sorted(set(committed) - set(current)):
        problems.append("text no longer in the sources: %s: %r" % (key[0], key[1]))
    for key, (kind, text) in sorted(current.items()):
        if key in committed and (kind in ("unfinished", "vanished", "obsolete", "missing") or not text.strip()):
            problems.append("no English translation: %s: %r" % (key[0], key[1]))
    for p in problems:
        print(p)
    if problems:
        print("%d problem(s): run `cmake --build build --target lqx_lupdate`, then write the English of "
              "every unfinished entry in %s" % (len(problems), ts_file))
        return 1
    print("%d texts, all translated" % len(current))
    return 0


if __name__ == "__main__":
    sys.exit(main())
