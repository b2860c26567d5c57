#!/usr/bin/env python3
"""Adds translations to the tables in assets/l10n.

Usage: scripts/l10n_add.py FILE.json [...]
Each FILE holds {"English text": {"ar": "...", "bn": "...", ...}, ...} with all 16 languages.
Entries are merged into assets/l10n/<code>.json (an existing entry is replaced); the tables are
written sorted, one entry per line, so changes from different branches rarely touch the same lines.
"""
import json
import pathlib
import sys

CODES = ["ar", "bn", "de", "es", "fr", "hi", "id", "ja", "ko", "pt", "ru", "sw", "tr", "ur", "vi", "zh"]
ROOT = pathlib.Path(__file__).resolve().parent.parent / "assets" / "l10n"


def write_table(path, table):
    lines = [json.dumps(k, ensure_ascii=False) + ": " + json.dumps(v, ensure_ascii=False)
             for k, v in sorted(table.items())]
    path.write_text("{\n" + ",\n".join(lines) + ("\n" if lines else "") + "}\n", encoding="utf-8")


def main(files):
    tables = {c: json.loads((ROOT / f"{c}.json").read_text(encoding="utf-8")) for c in CODES}
    for f in files:
        entries = json.loads(pathlib.Path(f).read_text(encoding="utf-8"))
        for english, per_lang in entries.items():
            missing = [c for c in CODES if not per_lang.get(c)]
            if missing:
                sys.exit(f"{f}: {english!r} lacks {', '.join(missing)}")
            for c in CODES:
                tables[c][english] = per_lang[c]
    for c in CODES:
        write_table(ROOT / f"{c}.json", tables[c])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
