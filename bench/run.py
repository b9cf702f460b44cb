#!/usr/bin/env python3
"""Whole-process benchmarks of dunvik-cli, with medians and peak memory.

Run after ./test.sh has built build/:
python3 bench/run.py [WORK_FOLDER] [--ver2-only | --window | --game | --mods | --check | --whole-game]
With --window, only the window's commands against the companion's are run; with --game, only the
game folder's conflicts against listing its archives; with --mods, only a mod's install and
uninstall against an import of the same files and an extract of the entries they replace; with
--check, only check --game against list --types and the table of list against --raw; with
--whole-game, only game --check, snapshot and a second snapshot on a San Andreas-sized folder
against reading the bytes they need and xxh128sum of the archives.
The work folder (default /tmp/dunvik-bench) receives about 4 GiB of generated files at most.
The one-file (VER2) archives are measured on the same content as the two-file ones; --ver2-only
runs only those.
Changing commands flush their work; the comparisons with cp and tar therefore end with sync.
"""
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, "build", "bin")
CLI = os.path.join(BIN, "dunvik-cli")
ARGS = [a for a in sys.argv[1:] if a not in ("--ver2-only", "--window", "--game", "--mods", "--check", "--whole-game")]
VER2_ONLY = "--ver2-only" in sys.argv[1:]
WINDOW_ONLY = "--window" in sys.argv[1:]
GAME_ONLY = "--game" in sys.argv[1:]
MODS_ONLY = "--mods" in sys.argv[1:]
CHECK_ONLY = "--check" in sys.argv[1:]
WHOLE_GAME_ONLY = "--whole-game" in sys.argv[1:]
WORK = ARGS[0] if ARGS else "/tmp/dunvik-bench"


def timed(args, prepare=None):
    """Wall time in seconds and peak RSS in MB of one run; `prepare` runs first, untimed."""
    if prepare:
        prepare()
    os.sync()  # every run starts with no dirty pages left by the one before
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"failed: {' '.join(args)}")
    return seconds, usage.ru_maxrss / 1024


def spread(values):
    return min(values), statistics.median(values), max(values)


def run(args, prepare=None, repeats=5):
    """(min, median, max) wall time in seconds and the largest peak RSS in MB over `repeats` runs."""
    results = [timed(args, prepare) for _ in range(repeats)]
    return spread([r[0] for r in results]), max(r[1] for r in results)


def durable(command):
    """The command followed by sync, as one timed shell command: the work is on disk at the end."""
    return ["sh", "-c", command + " && sync"]


def report(label, result, target=None):
    (low, mid, high), peak = result
    line = f"{label:<44} min {low * 1000:8.1f}  median {mid * 1000:8.1f}  max {high * 1000:8.1f} ms   peak {peak:6.1f} MB"
    print(line + (f"   (target {target})" if target else ""), flush=True)
    return mid


def paired(label, ours, reference, theirs, target, repeats=3):
    """Runs our command and the reference in turn, A B A B ..., and reports the ratio pair by pair,
    so that a comparison holds when the machine's speed drifts."""
    a, b = [], []
    for _ in range(repeats):
        a.append(timed(*ours))
        b.append(timed(*theirs))
    report(label, (spread([r[0] for r in a]), max(r[1] for r in a)))
    report("  " + reference, (spread([r[0] for r in b]), max(r[1] for r in b)))
    low, mid, high = spread([x[0] / y[0] for x, y in zip(a, b)])
    print(f"  ratio min {low:.2f}  median {mid:.2f}  max {high:.2f}   (target {target})", flush=True)


def import_against_rebuild(big, big_dir):
    """A mod of 200 files of 2 to 200 KiB, half named like entries and half new, imported and synced,
    against a rebuild of the same archive and sync: both write the whole archive anew."""
    with open(big_dir, "rb") as f:
        directory = f.read()
    names = [directory[i + 8:i + 32].split(b"\0")[0] for i in range(0, len(directory), 32)]
    counts = {}
    for name in names:
        counts[name.upper()] = counts.get(name.upper(), 0) + 1
    unique = [name for name in names if counts[name.upper()] == 1]
    mod = os.path.join(WORK, "mod")
    os.makedirs(mod)
    chosen = [unique[i * len(unique) // 100].decode("cp1252") for i in range(100)]
    chosen += [f"nouveau{i:03d}.dff" for i in range(100)]
    for i, name in enumerate(chosen):
        with open(os.path.join(mod, name), "wb") as f:
            f.write(os.urandom(2048 + (i * 104729) % (198 * 1024)))
    saved = [(path, path + ".saved") for path in (big, big_dir)]
    for path, copy in saved:
        shutil.copyfile(path, copy)

    def restore():
        for path, copy in saved:
            shutil.copyfile(copy, path)

    paired("import 200 files + sync", (durable(f"'{CLI}' import '{big}' '{mod}' >/dev/null"), restore),
           "rebuild + sync", (durable(f"'{CLI}' rebuild '{big}' >/dev/null"), restore), "1.1 or less")
    restore()
    for _, copy in saved:
        os.remove(copy)
    shutil.rmtree(mod)

def fresh(folder):
    def prepare():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    return prepare


def one_file_archives(make):
    """The same measures on one-file archives of the same content, against the same references."""
    two = os.path.join(WORK, "list2.img")
    one = os.path.join(WORK, "list1.img")
    subprocess.run([make, two, "100000", "8", "--empty-data"], check=True)
    subprocess.run([make, one, "100000", "8", "--empty-data", "--ver2"], check=True)
    paired("VER2 list --raw (100,000 entries)", ([CLI, "list", one, "--raw"],), "two-file list --raw",
           ([CLI, "list", two, "--raw"],), "1.1 or less", repeats=10)

    big = os.path.join(WORK, "big1.img")
    subprocess.run([make, big, "20000", "51", "--ver2"], check=True)
    print(f"VER2 archive: {os.path.getsize(big) / 2**30:.2f} GiB, 20,000 entries")
    subprocess.run([CLI, "rebuild", big], check=True, stdout=subprocess.DEVNULL)
    copy = os.path.join(WORK, "copy1.img")

    def put_back():
        if os.path.exists(copy):
            os.replace(copy, big)

    paired("VER2 rebuild + sync", (durable(f"'{CLI}' rebuild '{big}' >/dev/null"), put_back),
           "cp + sync + rm + sync", (durable(f"cp '{big}' '{copy}' && sync && rm '{big}'"),), "1.0 or less")
    put_back()

    out = os.path.join(WORK, "out1")
    untarred = os.path.join(WORK, "untarred1")
    archive_tar = os.path.join(WORK, "files1.tar")
    fresh(out)()
    subprocess.run([CLI, "extract", big, out], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["tar", "-cf", archive_tar, "-C", out, "."], check=True)
    paired("VER2 extract all + sync", (durable(f"'{CLI}' extract '{big}' '{out}' >/dev/null"), fresh(out)),
           "tar -x of the same files + sync", (durable(f"tar -xf '{archive_tar}' -C '{untarred}'"), fresh(untarred)),
           "1.0 or less")
    shutil.rmtree(out, ignore_errors=True)
    shutil.rmtree(untarred, ignore_errors=True)
    os.remove(archive_tar)

    # 1,000 files added to 20,000 entries: the directory grows by 16 sectors, over the data of the
    # entries that follow it, which move to the end first.
    sources = os.path.join(WORK, "sources1")
    os.makedirs(sources)
    names = []
    for i in range(1000):
        name = os.path.join(sources, f"grow{i:04d}.dff")
        with open(name, "wb") as f:
            f.write(os.urandom(2048 + (i * 7919) % (18 * 1024)))
        names.append(name)
    with open(big, "rb") as f:
        header = f.read(8 + 32 * 21000 + 2048)  # what the grown directory overwrites
    size = os.path.getsize(big)

    def restore():
        os.truncate(big, size)
        with open(big, "r+b") as f:
            f.write(header)

    report("VER2 add 1,000 files, directory growing over data", run([CLI, "add", big] + names, restore, repeats=3),
           "1 s")


def window_against_companion(label, window_args, companion_args, prepare, repeats=5):
    """The same command in the main window (driven offscreen by window_bench, which measures from
    the open to the command's end) and in the companion (the whole process), in turn, each going
    first every other time; the ratio is reported pair by pair."""
    window, companion = [], []

    def run_window():
        prepare()
        os.sync()
        out = subprocess.run([os.path.join(BIN, "window_bench")] + window_args, check=True,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        window.append(float(out))

    def run_companion():
        companion.append(timed([CLI] + companion_args, prepare)[0])

    for i in range(repeats):
        for step in ((run_window, run_companion) if i % 2 == 0 else (run_companion, run_window)):
            step()
    ratios = [w / c for w, c in zip(window, companion)]
    low, mid, high = spread(ratios)
    print(f"{label:<44} window median {statistics.median(window) * 1000:8.1f} ms   companion median "
          f"{statistics.median(companion) * 1000:8.1f} ms   ratio min {low:.2f} median {mid:.2f} max {high:.2f}"
          "   (target 1.2 or less)", flush=True)


def verify_against_companion(img, repeats=7):
    """Vérifier l'archive with the view of Vice City (window_bench: from the request to the findings
    shown, and the longest wait of the window's events meanwhile) against check --game=VC."""
    window, companion, waits = [], [], []

    def run_window():
        out = subprocess.run([os.path.join(BIN, "window_bench"), "verify", img], check=True, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True).stdout.split()
        window.append(float(out[0]))
        waits.append(int(out[1]))

    def run_companion():
        start = time.perf_counter()
        subprocess.run([CLI, "check", img, "--game=VC"], stdout=subprocess.DEVNULL)  # code 1: findings
        companion.append(time.perf_counter() - start)

    for i in range(repeats):
        for step in ((run_window, run_companion) if i % 2 == 0 else (run_companion, run_window)):
            step()
    low, mid, high = spread([w / c for w, c in zip(window, companion)])
    print(f"{'window verify (100,000 entries, view of VC)':<44} window median {statistics.median(window) * 1000:8.1f} ms"
          f"   companion median {statistics.median(companion) * 1000:8.1f} ms   ratio min {low:.2f} median {mid:.2f}"
          f" max {high:.2f}   (target 1.2 or less); longest event wait {max(waits)} ms (target 50)", flush=True)


def drag_question(img, repeats=5):
    """A drag of 100,000 entries: the time until its question (answered Non, nothing written)."""
    times = [float(subprocess.run([os.path.join(BIN, "window_bench"), "drag", img], check=True,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout)
             for _ in range(repeats)]
    print(f"{'window drag question (100,000 entries)':<44} median {statistics.median(times) * 1000:8.1f} ms   "
          f"max {max(times) * 1000:.1f} ms   (target 100)", flush=True)


def window_benchmarks(make):
    """The window's long commands against the companion's, on archives of many entries."""
    many = os.path.join(WORK, "many.img")
    subprocess.run([make, many, "100000", "1"], check=True)  # 100,000 entries, 200 MB
    subprocess.run([CLI, "rebuild", many], check=True, stdout=subprocess.DEVNULL)  # packed from now on
    with open(os.path.join(WORK, "many.dir"), "rb") as f:
        many_dir = f.read()

    def restore_many():
        with open(os.path.join(WORK, "many.dir"), "wb") as f:
            f.write(many_dir)

    window_against_companion("window rebuild (100,000 entries, 200 MB)", ["rebuild", many], ["rebuild", many],
                             lambda: None)
    out = os.path.join(WORK, "out")

    def fresh_out():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)

    window_against_companion("window extract all (100,000 entries)", ["extract", many, out], ["extract", many, out],
                             fresh_out)
    shutil.rmtree(out, ignore_errors=True)
    window_against_companion("window delete all (100,000 entries)", ["delete", many],
                             ["delete", many] + [f"#{i}" for i in range(100000)], restore_many)
    restore_many()
    verify_against_companion(many)
    drag_question(many)
    os.remove(many)
    os.remove(os.path.join(WORK, "many.dir"))

    large = os.path.join(WORK, "large.img")
    subprocess.run([make, large, "16000", "55"], check=True)  # 16,000 entries, about 900 MB
    subprocess.run([CLI, "rebuild", large], check=True, stdout=subprocess.DEVNULL)
    window_against_companion("window rebuild (16,000 entries, 900 MB)", ["rebuild", large], ["rebuild", large],
                             lambda: None)
    os.remove(large)
    os.remove(os.path.join(WORK, "large.dir"))


def game_folder(make):
    """A game folder of 8 archives of 20,000 entries (the built-in one and 7 registered, half of them
    one-file): which copy of each name the game uses, against listing every archive with list --raw.
    The archives hold the same names, so that every name is a conflict."""
    root = os.path.join(WORK, "game")
    os.makedirs(os.path.join(root, "data"))
    archives = [os.path.join(root, "models", "gta3.img")]
    archives += [os.path.join(root, "models", f"mod{i}.img") for i in range(1, 8)]
    os.makedirs(os.path.join(root, "models"))
    for i, path in enumerate(archives):
        subprocess.run([make, path, "20000", "8", "--empty-data"] + (["--ver2"] if i % 2 else []), check=True)
    with open(os.path.join(root, "data", "default.dat"), "wb") as f:
        f.write(b"# default\r\n")
    with open(os.path.join(root, "data", "gta_vc.dat"), "wb") as f:
        f.write(b"".join(f"CDIMAGE MODELS\\MOD{i}.IMG\r\n".encode() for i in range(1, 8)))
    listing = "; ".join(f"'{CLI}' list '{path}' --raw >/dev/null" for path in archives)
    paired("game --conflicts (8 archives of 20,000 entries)", ([CLI, "game", root, "--conflicts"],),
           "list --raw of the 8 archives", (["sh", "-c", listing],), "2.0 or less", repeats=10)


def clean_archive(img, count):
    """A two-file archive of `count` one-sector entries that San Andreas reads without a word, packed
    in directory order: a fifth models and a twentieth dictionaries (a San Andreas RenderWare header
    each, within the game's counts for 100,000 entries), the rest collisions."""
    with open(img, "wb") as data, open(img[:-4] + ".dir", "wb") as directory:
        for i in range(count):
            kind = "dff" if i % 5 == 1 else "txd" if i % 20 == 0 else "col"
            section = {"dff": 0x10, "txd": 0x16, "col": 0}[kind]
            head = struct.pack("<III", section, 2036, 0x1803FFFF) if section else b"COL3"
            data.write(head.ljust(2048, b"\0"))
            directory.write(struct.pack("<ii", i, 1) + f"e{i:06d}.{kind}".encode().ljust(24, b"\0"))


def check_and_table(make):
    """check --game of 100,000 entries against list --types (a list and one sector read per entry);
    the table of list against --raw in memory, on 1,000,000 entries."""
    clean = os.path.join(WORK, "clean.img")
    clean_archive(clean, 100000)
    paired("check --game=SA (100,000 entries, no finding)", ([CLI, "check", clean, "--game=SA"],),
           "list --types (list + a sector read per entry)", ([CLI, "list", clean, "--types"],), "1.2 or less",
           repeats=7)
    million = os.path.join(WORK, "million.img")
    subprocess.run([make, million, "1000000", "1", "--empty-data"], check=True)
    report("list --raw (1,000,000 entries)", run([CLI, "list", million, "--raw"], repeats=3))
    table = run([CLI, "list", million], repeats=3)
    report("list, table (1,000,000 entries)", table, "peak 1.2 x --raw's or less")


def mods(make):
    """A mod of 200 entries (40 MiB: 100 replacing entries, 100 new) installed into a GTA III folder
    whose gta3.img holds 1 GiB, then uninstalled, each synced, against what the same work costs with
    the companion's own commands: extracting the entries the mod replaces, then importing its files."""
    root = os.path.join(WORK, "game")
    models = os.path.join(root, "models")
    os.makedirs(models)
    os.makedirs(os.path.join(root, "data"))
    for name, text in (("default.dat", b"# default\r\n"), ("gta3.dat", b"# gta3\r\n")):
        with open(os.path.join(root, "data", name), "wb") as f:
            f.write(text)
    img = os.path.join(models, "gta3.img")
    subprocess.run([make, img, "20000", "51"], check=True)
    subprocess.run([CLI, "rebuild", img], check=True, stdout=subprocess.DEVNULL)
    print(f"archive: {os.path.getsize(img) / 2**30:.2f} GiB, 20,000 entries")
    with open(os.path.join(models, "gta3.dir"), "rb") as f:
        directory = f.read()
    names = [directory[i + 8:i + 32].split(b"\0")[0] for i in range(0, len(directory), 32)]
    counts = {}
    for name in names:
        counts[name.upper()] = counts.get(name.upper(), 0) + 1
    unique = [name.decode("cp1252") for name in names if counts[name.upper()] == 1]
    replaced = [unique[i * len(unique) // 100] for i in range(100)]
    mod = os.path.join(WORK, "mod")
    entries = os.path.join(mod, "models", "gta3.img")
    os.makedirs(entries)
    for i, name in enumerate(replaced + [f"nouveau{i:03d}.dff" for i in range(100)]):
        with open(os.path.join(entries, name), "wb") as f:
            f.write(os.urandom(2048 + (i * 104729) % (406 * 1024)))
    print(f"mod: {sum(os.path.getsize(os.path.join(entries, n)) for n in os.listdir(entries)) / 2**20:.1f} MiB")
    data = os.path.join(WORK, "data")
    os.environ["XDG_DATA_HOME"] = data
    out = os.path.join(WORK, "out")
    archive_files = [img, os.path.join(models, "gta3.dir")]

    def keep(suffix):
        for path in archive_files:
            shutil.copyfile(path, path + suffix)

    def back_to(suffix, store):
        for path in archive_files:
            shutil.copyfile(path + suffix, path)
        shutil.rmtree(data, ignore_errors=True)
        if store:
            shutil.copytree(store, data)
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)

    keep(".before")
    selectors = " ".join(f"'{name}'" for name in replaced)
    reference = durable(f"'{CLI}' extract '{img}' '{out}' {selectors} >/dev/null && "
                        f"'{CLI}' import '{img}' '{entries}' >/dev/null")
    paired("mod install (200 entries, 40 MiB) + sync", (durable(f"'{CLI}' game '{root}' install '{mod}' >/dev/null"),
                                                         lambda: back_to(".before", None)),
           "extract the 100 replaced + import + sync", (reference, lambda: back_to(".before", None)), "1.1 or less")
    back_to(".before", None)
    subprocess.run([CLI, "game", root, "install", mod], check=True, stdout=subprocess.DEVNULL)
    keep(".installed")
    store = os.path.join(WORK, "store")
    shutil.copytree(data, store)
    paired("mod uninstall (200 entries, 40 MiB) + sync", (durable(f"'{CLI}' game '{root}' uninstall mod >/dev/null"),
                                                           lambda: back_to(".installed", store)),
           "extract the 100 replaced + import + sync", (reference, lambda: back_to(".before", None)), "1.1 or less")


def whole_game():
    """A San Andreas-sized folder (3 archives of 16,000 entries, 20,000 item definitions, 200,000
    text placements and 200,000 binary ones): game --check against reading every byte it needs with
    a pread loop, a snapshot against xxh128sum of the archives' files, and a second snapshot, the
    archives unchanged, against the first."""
    root = os.path.join(WORK, "sa")
    subprocess.run([os.path.join(BIN, "make_game"), root], check=True)
    archives = [os.path.join(root, "models", f"{name}.{ext}") for name in ("gta3", "gta_int", "player")
                for ext in ("img", "dir")]
    size = sum(os.path.getsize(path) for path in archives)
    print(f"game folder: {size / 2**20:.0f} MiB of archives", flush=True)
    if subprocess.run([CLI, "game", root, "--check"], stdout=subprocess.DEVNULL).returncode != 0:
        raise SystemExit("the generated game folder does not check clean")
    paired("game --check (San Andreas-sized)", ([CLI, "game", root, "--check"],),
           "pread of every byte it needs", (["python3", os.path.join(ROOT, "bench", "read_needed.py"), root],),
           "1.5 or less")
    store = os.path.join(WORK, "data")
    os.environ["XDG_DATA_HOME"] = store  # the snapshots go there, away from the user's

    def no_snapshot():
        shutil.rmtree(store, ignore_errors=True)

    paired("game snapshot (first)", ([CLI, "game", root, "snapshot"], no_snapshot), "xxh128sum of the archives",
           (["xxh128sum"] + archives,), "1.2 or less")
    first = run([CLI, "game", root, "snapshot"], no_snapshot, repeats=3)
    second = run([CLI, "game", root, "snapshot"], repeats=3)
    report("game snapshot (first)", first)
    report("game snapshot (second, archives unchanged)", second)
    print(f"  ratio second/first {second[0][1] / first[0][1]:.3f}   (target 0.1 or less)", flush=True)
    report("game diff (nothing changed)", run([CLI, "game", root, "diff"], repeats=3))
    del os.environ["XDG_DATA_HOME"]


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    make = os.path.join(BIN, "make_archive")
    if WHOLE_GAME_ONLY:
        whole_game()
        shutil.rmtree(WORK, ignore_errors=True)
        return
    if VER2_ONLY or WINDOW_ONLY or GAME_ONLY or MODS_ONLY or CHECK_ONLY:
        (one_file_archives if VER2_ONLY else window_benchmarks if WINDOW_ONLY else game_folder if GAME_ONLY
         else check_and_table if CHECK_ONLY else mods)(make)
        shutil.rmtree(WORK, ignore_errors=True)
        return

    listing = os.path.join(WORK, "list.img")
    subprocess.run([make, listing, "100000", "8", "--empty-data"], check=True)
    report("list --raw (100,000 entries)", run([CLI, "list", listing, "--raw"], repeats=10), "60 ms")
    report("list --by-name --raw (100,000 entries)", run([CLI, "list", listing, "--by-name", "--raw"], repeats=10),
           "150 ms")

    big = os.path.join(WORK, "big.img")
    subprocess.run([make, big, "20000", "51"], check=True)
    big_dir = os.path.join(WORK, "big.dir")
    print(f"archive: {os.path.getsize(big) / 2**30:.2f} GiB, 20,000 entries")

    # Rebuild and sync against what the same durable work costs with standard tools: a copy of the
    # data file, flushed, then the old one removed, flushed. A first rebuild packs the archive, so
    # that every timed one copies the same bytes.
    subprocess.run([CLI, "rebuild", big], check=True, stdout=subprocess.DEVNULL)
    copy = os.path.join(WORK, "copy.img")

    def put_back():
        if os.path.exists(copy):
            os.replace(copy, big)

    paired("rebuild + sync", (durable(f"'{CLI}' rebuild '{big}' >/dev/null"), put_back),
           "cp + sync + rm + sync", (durable(f"cp '{big}' '{copy}' && sync && rm '{big}'"),), "1.0 or less")
    put_back()
    import_against_rebuild(big, big_dir)

    # Extract all and sync against tar extracting the same files and sync.
    out = os.path.join(WORK, "out")
    untarred = os.path.join(WORK, "untarred")
    archive_tar = os.path.join(WORK, "files.tar")

    fresh(out)()
    subprocess.run([CLI, "extract", big, out], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["tar", "-cf", archive_tar, "-C", out, "."], check=True)
    paired("extract all + sync", (durable(f"'{CLI}' extract '{big}' '{out}' >/dev/null"), fresh(out)),
           "tar -x of the same files + sync", (durable(f"tar -xf '{archive_tar}' -C '{untarred}'"), fresh(untarred)),
           "1.0 or less")
    shutil.rmtree(out, ignore_errors=True)
    shutil.rmtree(untarred, ignore_errors=True)
    os.remove(archive_tar)

    sources = os.path.join(WORK, "sources")
    os.makedirs(sources)
    names = []
    for i in range(10000):
        name = os.path.join(sources, f"file{i:05d}.dff")
        with open(name, "wb") as f:
            f.write(os.urandom(2048 + (i * 7919) % (18 * 1024)))
        names.append(name)
    img_size = os.path.getsize(big)
    with open(big_dir, "rb") as f:
        dir_bytes = f.read()

    def restore_big():
        os.truncate(big, img_size)
        with open(big_dir, "wb") as f:
            f.write(dir_bytes)

    report("add 10,000 files of 2 to 20 KiB", run([CLI, "add", big] + names, restore_big, repeats=3), "1 s")

    restore_big()
    entry = os.path.join(WORK, "entry64k.bin")
    with open(entry, "wb") as f:
        f.write(os.urandom(64 * 1024))
    subprocess.run([CLI, "add", big, entry], check=True, stdout=subprocess.DEVNULL)
    report("replace a 64 KiB entry (20,000 entries)", run([CLI, "replace", big, "entry64k.bin", entry], repeats=10),
           "20 ms")

    sixteen = os.path.join(WORK, "sixteen.img")
    subprocess.run([make, sixteen, "16000", "4", "--empty-data"], check=True)
    sixteen_dir = os.path.join(WORK, "sixteen.dir")
    with open(sixteen_dir, "rb") as f:
        sixteen_bytes = f.read()

    def restore_sixteen():
        with open(sixteen_dir, "wb") as f:
            f.write(sixteen_bytes)

    selectors = [f"#{i * 16}" for i in range(1000)]
    report("delete 1,000 of 16,000 entries", run([CLI, "delete", sixteen] + selectors, restore_sixteen, repeats=3),
           "1 s")
    if os.path.exists(os.path.join(BIN, "window_bench")):
        window_benchmarks(make)
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    one_file_archives(make)
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    game_folder(make)
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    check_and_table(make)
    shutil.rmtree(WORK, ignore_errors=True)


if __name__ == "__main__":
    main()
