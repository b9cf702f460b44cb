#!/usr/bin/env python3
"""texture-put against ImageMagick writing the same pictures as DXT1 DDS files, in the same run.

Run after ./test.sh has built build/: python3 bench/texture_put_bench.py [WORK_FOLDER]
Needs ImageMagick 6 (Debian's imagemagick; only for this benchmark, not a dependency). Its
programs are called by their own names (convert-im6.q16, compare-im6.q16), so that no other
`convert` on the PATH stands in for them.
- 64 PNG pictures of 256x256 put as DXT1 into a new dictionary, without mipmaps, against one
  `convert x.png -define dds:compression=dxt1 -define dds:mipmaps=0 x.dds` per picture (target:
  within 1.0 times), then with mipmaps on both sides;
- the PSNR of each side's pictures read back (our `textures`, ImageMagick's DDS decoder) against
  the pictures put (target: at least ImageMagick's);
- texture-put of one picture into a dictionary of a 1 GiB archive against the same into a 1 MiB
  one (target: within 1.2 times: the put never rewrites the archive).
"""
import math
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLI = os.path.join(ROOT, "build", "bin", "dunvik-cli")
CONVERT = shutil.which("convert-im6.q16")
COMPARE = shutil.which("compare-im6.q16")
WORK = sys.argv[1] if len(sys.argv) > 1 else "/tmp/dunvik-texture-bench"


def write_png(path, width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def pictures(folder):
    """64 opaque pictures: gradients, rings and a little noise, each its own."""
    os.makedirs(folder)
    paths = []
    for i in range(64):
        rng = random.Random(i)
        cx, cy = rng.randrange(256), rng.randrange(256)

        def pixel(x, y, i=i, rng=rng, cx=cx, cy=cy):
            ring = int(math.hypot(x - cx, y - cy)) * (i % 7 + 1) % 256
            return (x + i * 3) % 256, (y * 2 + ring) % 256, (ring + rng.randrange(24)) % 256, 255

        path = os.path.join(folder, f"tex{i:02}.png")
        write_png(path, 256, 256, pixel)
        paths.append(path)
    return paths


def timed(args, prepare=None):
    if prepare:
        prepare()
    start = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def paired(label, ours, theirs, reference, target, repeats=5):
    a, b = [], []
    for _ in range(repeats):
        a.append(timed(*ours))
        b.append(timed(*theirs))
    ratio = statistics.median(x / y for x, y in zip(a, b))
    print(f"{label:<46} median {statistics.median(a) * 1000:8.1f} ms   {reference} {statistics.median(b) * 1000:8.1f} ms"
          f"   ratio {ratio:.2f} (target {target})", flush=True)


def psnr(reference, picture):
    """PSNR in dB of `picture` against `reference`, as ImageMagick's compare measures it."""
    result = subprocess.run([COMPARE, "-metric", "PSNR", reference, picture, "null:"], capture_output=True, text=True)
    return float(result.stderr.split()[0])


def main():
    if not CONVERT or not COMPARE:
        raise SystemExit("ImageMagick 6 (convert-im6.q16, compare-im6.q16) is needed: apt-get install imagemagick")
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    pngs = pictures(os.path.join(WORK, "png"))
    img = os.path.join(WORK, "a.img")
    dds = os.path.join(WORK, "dds")

    def fresh_archive():
        for name in ("a.img", "a.dir"):
            if os.path.exists(os.path.join(WORK, name)):
                os.remove(os.path.join(WORK, name))
        subprocess.run([CLI, "create", img], check=True, stdout=subprocess.DEVNULL)

    def fresh_dds():
        shutil.rmtree(dds, ignore_errors=True)
        os.makedirs(dds)

    def magick(mipmaps):
        script = "".join(
            f"'{CONVERT}' '{p}' -define dds:compression=dxt1 {'' if mipmaps else '-define dds:mipmaps=0 '}"
            f"'{os.path.join(dds, os.path.basename(p)[:-4] + '.dds')}' && " for p in pngs) + "true"
        return ["sh", "-c", script]

    put = [CLI, "texture-put", img, "new.txd", *pngs, "--new", "--game=SA", "--format=dxt1"]
    paired("texture-put 64 x 256x256 DXT1, no mipmaps", (put + ["--no-mipmaps"], fresh_archive),
           (magick(False), fresh_dds), "convert", "1.0")
    paired("texture-put 64 x 256x256 DXT1, mipmaps", (put, fresh_archive), (magick(True), fresh_dds), "convert",
           "a second figure")

    # The pictures back: ours through `textures`, ImageMagick's through its own DDS decoder.
    fresh_archive()
    subprocess.run(put + ["--no-mipmaps"], check=True, stdout=subprocess.DEVNULL)
    out = os.path.join(WORK, "out")
    os.makedirs(out)
    subprocess.run([CLI, "textures", img, "new.txd", out], check=True, stdout=subprocess.DEVNULL)
    fresh_dds()
    subprocess.run(magick(False), check=True)
    ours = statistics.mean(psnr(p, os.path.join(out, os.path.basename(p))) for p in pngs)
    theirs = statistics.mean(psnr(p, os.path.join(dds, os.path.basename(p)[:-4] + ".dds")) for p in pngs)
    print(f"PSNR of DXT1, mean of 64 pictures             ours {ours:6.2f} dB   ImageMagick {theirs:6.2f} dB"
          f"   (target: at least ImageMagick's)", flush=True)

    # One put into a small and a large archive: the same work, the large archive never rewritten.
    one = pngs[0]
    times = {}
    for label, data_mib in (("1 MiB", 1), ("1 GiB", 1024)):
        archive = os.path.join(WORK, f"size{data_mib}.img")
        subprocess.run([CLI, "create", archive], check=True, stdout=subprocess.DEVNULL)
        filler = os.path.join(WORK, "filler.bin")
        with open(filler, "wb") as f:
            f.truncate(data_mib << 20)
        subprocess.run([CLI, "add", archive, filler], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([CLI, "texture-put", archive, "new.txd", one, "--new", "--game=SA"], check=True,
                       stdout=subprocess.DEVNULL)
        runs = [timed([CLI, "texture-put", archive, "new.txd", pngs[1 + i % 8]]) for i in range(7)]
        times[label] = statistics.median(runs)
        os.remove(archive)
        os.remove(archive[:-4] + ".dir")
    print(f"texture-put into a 1 GiB archive               median {times['1 GiB'] * 1000:8.1f} ms   1 MiB archive "
          f"{times['1 MiB'] * 1000:8.1f} ms   ratio {times['1 GiB'] / times['1 MiB']:.2f} (target 1.2)", flush=True)
    shutil.rmtree(WORK, ignore_errors=True)


main()
