#!/usr/bin/python3
"""LibreOffice's hard recalculation of workbooks, for checks of the results we store.

    recalculate(paths, out_dir) -> {path: converted .xlsx path}

LibreOffice runs headless with a private profile that recalculates every formula on load
(whatever results the file stores) and the zh-TW locale the reports are made for, and saves
each file as .xlsx with its own results. One soffice call converts all the files."""
import os
import shutil
import subprocess
import tempfile

PROFILE_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry"
           xmlns:xs="http://www.w3.org/2001/XMLSchema"
           xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
"""


def recalculate(paths, out_dir):
    profile = tempfile.mkdtemp(prefix="lo-profile.", dir=out_dir)
    os.makedirs(os.path.join(profile, "user"))
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
        f.write(PROFILE_SETTINGS)
    converted = os.path.join(out_dir, "lo")
    os.makedirs(converted, exist_ok=True)
    # Same base names would overwrite each other: each file goes in under its own name.
    staged = []
    for i, p in enumerate(paths):
        name = "%03d_%s" % (i, os.path.basename(p))
        shutil.copy(p, os.path.join(out_dir, name))
        staged.append(os.path.join(out_dir, name))
    env = dict(os.environ, LANG="zh_TW.UTF-8", LC_ALL="zh_TW.UTF-8")
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + profile,
                    "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", converted] + staged,
                   capture_output=True, env=env, timeout=600, check=False)
    shutil.rmtree(profile, ignore_errors=True)
    out = {}
    for p, s in zip(paths, staged):
        target = os.path.join(converted, os.path.splitext(os.path.basename(s))[0] + ".xlsx")
        if os.path.exists(target):
            out[p] = target
    return out
