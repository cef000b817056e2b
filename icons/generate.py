#!/usr/bin/env python3
"""Regenerates the application icons from icon.svg (needs ImageMagick's `convert`).

Writes 32x32.png, 128x128.png, 128x128@2x.png, icon.ico (PNG images of 16, 24, 32, 48, 64 and
256 pixels), icon.icns, and src/host/window_icon.cpp (the 32x32 RGBA window icon).
"""
import pathlib
import struct
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE / "icon.svg"


def render(size: int, out: pathlib.Path) -> bytes:
    subprocess.run(["convert", "-background", "none", "-density", "300", str(SOURCE),
                    "-resize", f"{size}x{size}", "-strip", f"PNG32:{out}"], check=True)
    return out.read_bytes()


def rgba(size: int) -> bytes:
    return subprocess.run(["convert", "-background", "none", "-density", "300", str(SOURCE),
                           "-resize", f"{size}x{size}", "-depth", "8", "rgba:-"],
                          check=True, capture_output=True).stdout


def ico(images: dict) -> bytes:
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, png in images.items():
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + entries + data


def icns(images: dict) -> bytes:
    kinds = {16: b"icp4", 32: b"icp5", 64: b"icp6", 128: b"ic07", 256: b"ic08"}
    body = b"".join(kinds[s] + struct.pack(">I", 8 + len(png)) + png
                    for s, png in images.items() if s in kinds)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def window_icon_source(pixels: bytes) -> str:
    assert len(pixels) == 32 * 32 * 4
    rows = [", ".join(f"0x{b:02x}" for b in pixels[i:i + 16]) for i in range(0, len(pixels), 16)]
    body = ",\n    ".join(rows)
    return ("// The 32x32 RGBA window icon, rendered from icons/icon.svg by icons/generate.py.\n"
            "// Do not edit; regenerate.\n"
            "#include \"window_icon.hpp\"\n\n"
            "namespace morvenline::host {\n\n"
            "const std::array<std::uint8_t, kWindowIconBytes> kWindowIconRgba = {\n"
            f"    {body}}};\n\n"
            "}  // namespace morvenline::host\n")


def main() -> None:
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        pngs = {s: render(s, tmp / f"{s}.png") for s in (16, 24, 32, 48, 64, 128, 256)}
    (HERE / "32x32.png").write_bytes(pngs[32])
    (HERE / "128x128.png").write_bytes(pngs[128])
    (HERE / "128x128@2x.png").write_bytes(pngs[256])
    (HERE / "icon.ico").write_bytes(ico({s: pngs[s] for s in (16, 24, 32, 48, 64, 256)}))
    (HERE / "icon.icns").write_bytes(icns({s: pngs[s] for s in (16, 32, 64, 128, 256)}))
    (HERE.parent / "src/host/window_icon.cpp").write_text(window_icon_source(rgba(32)))


if __name__ == "__main__":
    main()
