#!/usr/bin/env python3
"""Times VELOX against NASM (and YASM where installed) on generated programs.

For every program size and equate count it generates the program (generate.py), checks that
VELOX's .COM image is byte for byte the image NASM makes of the same program, then runs the
assemblers in interleaved rounds and reports the median wall time, the peak memory and VELOX's
time as a fraction of NASM's, with and without a listing. The table goes to standard output and,
with --table FILE, to a Markdown file.

    run.py [--velox build/velox] [--rounds 7] [--sizes 10000,50000,200000] [--equates 50,500]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402


def run_once(argv, cwd):
    """Wall time in seconds and the exit status of one run."""
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, done.returncode


def commands(velox):
    """The assemblers to time: name -> (argv without listing, argv with listing)."""
    found = {
        "velox": ([velox, "prog.asm", "prog.com"], [velox, "prog.asm", "prog.com", "prog.lst", "/x"]),
        "nasm": (["nasm", "-f", "bin", "prog.nasm", "-o", "nasm.com"],
                 ["nasm", "-f", "bin", "prog.nasm", "-o", "nasm.com", "-l", "nasm.lst"]),
    }
    if shutil.which("yasm"):
        found["yasm"] = (["yasm", "-f", "bin", "prog.nasm", "-o", "yasm.com"],
                         ["yasm", "-f", "bin", "prog.nasm", "-o", "yasm.com", "-l", "yasm.lst"])
    return found


def check_image(work, velox):
    """VELOX must assemble the program without errors to NASM's image."""
    subprocess.run([velox, "prog.asm", "prog.com"], cwd=work, stdout=subprocess.DEVNULL, check=False)
    subprocess.run(["nasm", "-f", "bin", "prog.nasm", "-o", "nasm.com"], cwd=work, check=True)
    mine = os.path.join(work, "prog.com")
    if not os.path.exists(mine):
        sys.exit(f"run.py: {work}/prog.asm: VELOX wrote no image (errors in the generated program?)")
    with open(mine, "rb") as a, open(os.path.join(work, "nasm.com"), "rb") as b:
        if a.read() != b.read():
            sys.exit(f"run.py: {work}: VELOX's image differs from NASM's; nothing timed")


def peak_memory(argv, cwd):
    """Peak resident memory in KiB, measured by GNU time: a child forked from this Python
    process would count the parent's pages as its own."""
    if not os.access("/usr/bin/time", os.X_OK):
        return "n/a"
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=cwd,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return done.stderr.strip().splitlines()[-1]


def measure(work, tools, rounds, listing):
    times = {name: [] for name in tools}
    for _ in range(rounds):
        for name, argv in tools.items():  # interleaved, so a slow moment hits every tool alike
            elapsed, _ = run_once(argv[1] if listing else argv[0], work)
            times[name].append(elapsed)
    return {name: statistics.median(t) for name, t in times.items()}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    parser.add_argument("--velox", default=os.path.join(here, "..", "build", "velox"))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--sizes", default="10000,50000,200000")
    parser.add_argument("--equates", default="50,500")
    parser.add_argument("--table", help="also write the table to this Markdown file")
    args = parser.parse_args()
    velox = os.path.abspath(args.velox)
    if not os.access(velox, os.X_OK):
        sys.exit(f"run.py: {velox}: no VELOX executable (build it first)")
    if not shutil.which("nasm"):
        sys.exit("run.py: nasm: not installed")
    tools = commands(velox)
    others = [name for name in tools if name != "velox"]

    header = ["lines", "equates", "listing"] + [f"{n} ms" for n in tools] + \
             [f"velox/{n}" for n in others] + ["velox peak KiB"]
    rows = []
    for lines in [int(s) for s in args.sizes.split(",")]:
        for equates in [int(e) for e in args.equates.split(",")]:
            with tempfile.TemporaryDirectory(prefix="velox-bench-") as work:
                velox_text, nasm_text = generate.generate(lines, equates)
                with open(os.path.join(work, "prog.asm"), "w") as f:
                    f.write(velox_text)
                with open(os.path.join(work, "prog.nasm"), "w") as f:
                    f.write(nasm_text)
                del velox_text, nasm_text  # keep this process small: every run is forked from it
                check_image(work, velox)
                for listing in (False, True):
                    medians = measure(work, tools, args.rounds, listing)
                    argv = tools["velox"][1] if listing else tools["velox"][0]
                    row = [str(lines), str(equates), "yes" if listing else "no"]
                    row += [f"{medians[n] * 1000:.1f}" for n in tools]
                    row += [f"{medians['velox'] / medians[n]:.3f}" for n in others]
                    row += [peak_memory(argv, work)]
                    rows.append(row)
                    print("  ".join(row), flush=True)

    table = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    table += ["| " + " | ".join(r) + " |" for r in rows]
    print("\n".join(table))
    if args.table:
        with open(args.table, "w") as f:
            f.write("\n".join(table) + "\n")


if __name__ == "__main__":
    main()
