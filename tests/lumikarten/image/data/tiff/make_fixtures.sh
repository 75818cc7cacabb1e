#!/usr/bin/env bash
# Writes the TIFF stacks of image_file_test.cpp with tools other than
# Lumikarten: Python's tifffile (Debian python3-tifffile) for the stacks
# themselves, Deflate, tiles and the ImageJ/Fiji layout, and libtiff's tiffcp
# (libtiff-tools) for LZW and PackBits. The pixel values follow the formula
# that the test computes again (pixelValue there).
#   tests/lumikarten/image/data/tiff/make_fixtures.sh
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/python3 - <<'PY'
import numpy as np
import tifffile

def stack(dtype, pages=3, height=5, width=7):
    p, y, x = np.meshgrid(np.arange(pages), np.arange(height), np.arange(width), indexing="ij")
    base = (p * 1000 + y * 16 + x).astype(np.int64)
    values = {
        "uint8": base % 251,
        "int8": base % 251 - 125,
        "uint16": base * 27,
        "int16": base * 25 - 30000,
        "uint32": base * 1800007,
        "int32": base * 1000003 - 2000000000,
        "float32": base * 0.25 - 100.5,
    }[dtype]
    a = values.astype(dtype)
    # The extremes of the type in the first pixel of the first page and the
    # last pixel of the last page.
    if dtype == "float32":
        a[0, 0, 0], a[-1, -1, -1] = -3.0e38, 3.0e38
    else:
        info = np.iinfo(dtype)
        a[0, 0, 0], a[-1, -1, -1] = info.min, info.max
    return a

types = ["uint8", "int8", "uint16", "int16", "uint32", "int32", "float32"]
for t in types:
    tifffile.imwrite(f"{t}_none.tif", stack(t), photometric="minisblack")
    # Horizontal differencing for integers (tifffile has no floating-point
    # predictor of its own; tiffcp adds one below).
    tifffile.imwrite(f"{t}_deflate.tif", stack(t), photometric="minisblack",
                     compression="zlib", predictor=t != "float32")
# Several strips per page, big-endian.
tifffile.imwrite("uint16_strips_be.tif", stack("uint16"), photometric="minisblack",
                 rowsperstrip=2, byteorder=">")
# Tiles with partial tiles at the right and bottom edge.
tifffile.imwrite("uint16_tiles_deflate.tif", stack("uint16", height=20, width=40),
                 photometric="minisblack", tile=(16, 16), compression="zlib")
tifffile.imwrite("float32_tiles.tif", stack("float32", height=20, width=40),
                 photometric="minisblack", tile=(16, 16))
# The ImageJ hyperstack layout Fiji writes: big-endian, uncompressed.
for t in ["uint8", "uint16", "float32"]:
    tifffile.imwrite(f"{t}_imagej.tif", stack(t), imagej=True, byteorder=">",
                     metadata={"axes": "ZYX"})
# Refused files.
with tifffile.TiffWriter("mixed_sizes.tif") as w:
    w.write(stack("uint16")[0], photometric="minisblack")
    w.write(stack("uint16", pages=1, height=6)[0], photometric="minisblack")
with tifffile.TiffWriter("mixed_types.tif") as w:
    w.write(stack("uint16")[0], photometric="minisblack")
    w.write(stack("int16")[1], photometric="minisblack")
rgb = np.zeros((2, 5, 7, 3), dtype="uint8")
rgb[..., 0] = 200
tifffile.imwrite("rgb.tif", rgb, photometric="rgb")
tifffile.imwrite("float64.tif", stack("float32").astype("float64"), photometric="minisblack")
# A stack whose last page holds damaged compressed data; its directories are intact.
import shutil
shutil.copy("uint16_deflate.tif", "damaged_deflate.tif")
with tifffile.TiffFile("damaged_deflate.tif") as f:
    offset = f.pages[2].dataoffsets[0]
    count = f.pages[2].databytecounts[0]
with open("damaged_deflate.tif", "r+b") as f:
    f.seek(offset)
    f.write(b"\xff" * count)
PY
for t in uint8 int8 uint16 int16 uint32 int32 float32; do
    tiffcp -c lzw "${t}_none.tif" "${t}_lzw.tif"
    tiffcp -c packbits "${t}_none.tif" "${t}_packbits.tif"
done
tiffcp -c zip:3 float32_none.tif float32_deflate_fpredictor.tif
tiffcp -c lzw:2 int16_none.tif int16_lzw_predictor.tif
# A file cut off: the last 40 bytes are missing.
cp uint16_none.tif truncated.tif
truncate -s -40 truncated.tif
