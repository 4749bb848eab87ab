#!/usr/bin/python3
"""Exports a report from every sample template and prints each through LibreOffice.

    /usr/bin/python3 docs/render_samples.py TALLYHOST [--png DOCS-FOLDER] [--keep DIR]

Writes a sample application folder with `tallyhost sample`, runs one scripted export per
sample template (each alone in its Model folder), converts the reports to PDF with one
headless LibreOffice call (a private profile) and reads the PDFs with poppler's pdfinfo and
pdftotext. With --png, page 1 of each report kind is rendered (pdftoppm) into DOCS-FOLDER as
sample_<kind>.png. The test tests/samples/sample_print_test.py uses render().
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TEMPLATES = os.path.join(HERE, "..", "samples", "templates")

MONTHLY_SCRIPT = "node Root.0.0\nselect 0 1 2 3 4 5\nconfirm\n"
# kind, template stem, ProgID, title, table, date, script, interface language
EXPORTS = [
    ("monthly", "考勤月報表", "Tallymonth.KQ", "考勤月報表", "AttenResult", "2024-02-01",
     MONTHLY_SCRIPT, "1028"),
    ("monthly_simplified", "考勤月报表", "Tallymonth.KQ", "考勤月报表", "AttenResult",
     "2024-02-01", MONTHLY_SCRIPT, "2052"),
    ("summary", "考勤匯總報表", "Tallysum.KQ", "考勤匯總報表", "AttenSum", "2024-03-01",
     "node Root.0\nconfirm\n", "1028"),
    ("summary_simplified", "考勤汇总报表", "Tallysum.KQ", "考勤汇总报表", "AttenSum",
     "2024-03-01", "node Root.0\nconfirm\n", "2052"),
    ("wage", "工資明細報表", "Tallysum.KQ", "工資明細報表", "PayDetail", "2024-03-01",
     "wagetype 月薪\nnode Root.0\nconfirm\n", "1028"),
    ("wage_simplified", "工资明细报表", "Tallysum.KQ", "工资明细报表", "PayDetail", "2024-03-01",
     "wagetype 月薪\nnode Root.0\nconfirm\n", "2052"),
    ("team_pay", "部門薪資匯總表", "Tallysum.KQ", "部門薪資匯總表", "DeptPaySum", "2024-03-01",
     "wagetype 日薪\nnode Root.0\nconfirm\n", "1028"),
]


def environment(work, language):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TALLY_UI_LANG=language,
               TALLY_VIEWER="none", TALLY_REGISTRY=os.path.join(work, "components.reg"),
               XDG_STATE_HOME=os.path.join(work, "state"))
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def export(tallyhost, work, sample, kind, stem, ext, prog_id, title, table, date, script,
           language):
    """One export from the template stem+ext alone; its done event and report path."""
    app = os.path.join(work, "%s_%s" % (kind, ext))
    os.makedirs(os.path.join(app, "Model"))
    for part in ("plugins", "system"):
        shutil.copytree(os.path.join(sample, part), os.path.join(app, part))
    shutil.copy(os.path.join(sample, "host.db"), os.path.join(app, "host.db"))
    shutil.copy(os.path.join(TEMPLATES, stem + "." + ext), os.path.join(app, "Model"))
    run = subprocess.run([tallyhost, "run", prog_id, "--app", app, "--user", "admin", "--title",
                          title, "--table", table, "--date", date, "--script", "-"],
                         input=script, capture_output=True, text=True,
                         env=environment(work, language), timeout=600)
    events = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
    if run.returncode != 0 or not events or events[-1]["outcome"] != "made":
        raise RuntimeError("%s.%s: the export failed (%d)\n%s%s"
                           % (stem, ext, run.returncode, run.stdout, run.stderr))
    return events[-1]


def to_pdf(work, reports):
    """{name: report} to PDF in one LibreOffice call; {name: pdf}. Reports of one second
    share a name: each goes in under its own."""
    named = os.path.join(work, "reports")
    out = os.path.join(work, "pdf")
    os.makedirs(named, exist_ok=True)
    os.makedirs(out, exist_ok=True)
    copies = []
    for name, report in reports.items():
        copy = os.path.join(named, name + os.path.splitext(report)[1])
        shutil.copy(report, copy)
        copies.append(copy)
    profile = "file://" + os.path.join(work, "lo-profile")
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless",
                    "--convert-to", "pdf", "--outdir", out] + copies,
                   capture_output=True, timeout=900, check=True)
    pdfs = {}
    for name in reports:
        pdf = os.path.join(out, name + ".pdf")
        if not os.path.isfile(pdf):
            raise RuntimeError("LibreOffice made no PDF of " + reports[name])
        pdfs[name] = pdf
    return pdfs


def pages(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    return int(next(l for l in info.splitlines() if l.startswith("Pages:")).split()[1])


def page_text(pdf, first=None, last=None):
    args = ["pdftotext", "-layout"]
    if first:
        args += ["-f", str(first), "-l", str(last or first)]
    return subprocess.run(args + [pdf, "-"], capture_output=True, text=True, check=True).stdout


def render(tallyhost, work, kinds=None):
    """[{kind, template, done, report, pdf, pages}] for every sample export."""
    sample = os.path.join(work, "sample")
    made = subprocess.run([tallyhost, "sample", sample, "--employees", "40", "--no-register"],
                          capture_output=True, text=True, env=environment(work, "1028"),
                          timeout=600)
    if made.returncode != 0:
        raise RuntimeError("tallyhost sample failed\n" + made.stdout + made.stderr)
    results = []
    for kind, stem, prog_id, title, table, date, script, language in EXPORTS:
        if kinds and kind not in kinds:
            continue
        for ext in ("xls", "xlsx"):
            done = export(tallyhost, work, sample, kind, stem, ext, prog_id, title, table, date,
                          script, language)
            results.append({"kind": kind, "template": stem + "." + ext, "done": done,
                            "report": done["path"], "name": "%s_%s" % (kind, ext)})
    pdfs = to_pdf(work, {r["name"]: r["report"] for r in results})
    for r in results:
        r["pdf"] = pdfs[r["name"]]
        r["pages"] = pages(r["pdf"])
    return results


def main(argv):
    tallyhost = os.path.abspath(argv[1])
    png = argv[argv.index("--png") + 1] if "--png" in argv else None
    keep = argv[argv.index("--keep") + 1] if "--keep" in argv else None
    work = keep or tempfile.mkdtemp(prefix="tally-render.")
    try:
        results = render(tallyhost, work)
        for r in results:
            print("%-22s %-16s %3d blocks/rows  %3d pages  %s" % (
                r["kind"], r["template"], r["done"]["blocks"], r["pages"], r["pdf"]))
            if png and r["template"].endswith(".xlsx") and not r["kind"].endswith("simplified"):
                target = os.path.join(png, "sample_%s" % r["kind"])
                subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1",
                                "-singlefile", r["pdf"], target], check=True)
                print("  page 1 ->", target + ".png")
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
