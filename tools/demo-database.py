#!/usr/bin/env python3
"""Prints the database section of a logs archive: every query of the "CorvanDataBaseInfo" task
found in the archived result logs, with the archive status of its report."""
import sys
import xml.etree.ElementTree as ET
import zipfile


def database_tasks(archive):
    with zipfile.ZipFile(archive) as z:
        for name in z.namelist():
            if not name.lower().endswith(".xml"):
                continue
            try:
                root = ET.fromstring(z.read(name))
            except ET.ParseError:
                continue
            if root.tag == "DiagConfig":  # the configuration names the task; results are in the logs
                continue
            for task in root.iter("CorvanDataBaseInfo"):
                yield task


def main(archive):
    tasks = list(database_tasks(archive))
    if not tasks:
        print("demo: no database section in the archive (no CorvanDataBaseInfo task ran)")
        return
    for task in tasks:
        queries = list(task)
        archived = [q for q in queries if q.get("ArchiveStatus") == "Archive successful"]
        print("demo: database section: %d queries, %d reports archived" % (len(queries), len(archived)))
        for q in queries:
            report = (q.get("OutputFile") or "").split("\\")[-1]
            outcome = q.get("ArchiveStatus", "")
            if q.get("Error"):
                outcome += " (" + q.get("Error") + ")"
            print("  %-32s %-48s %s" % (q.tag, report, outcome))


if __name__ == "__main__":
    main(sys.argv[1])
