#!/usr/bin/python3
"""Draws the word mark and the bundle icons from DejaVu Sans Bold (fonts-dejavu-core, python3-pil).

Run from anywhere: writes logos/logo-dark.png and icons/* next to this script. The outputs are
committed, so the build never runs this.
"""
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

HERE = Path(__file__).resolve().parent
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
INK = (23, 23, 23, 255)


def word_mark() -> Image.Image:
    width, height = 958, 185
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    # The mark: a rounded square with a "V" cut out, then the name.
    side = 150
    top = (height - side) // 2
    draw.rounded_rectangle((8, top, 8 + side, top + side), radius=36, fill=INK)
    v_font = ImageFont.truetype(FONT, 120)
    draw.text((8 + side // 2, top + side // 2 + 4), "V", font=v_font, fill=(0, 0, 0, 0), anchor="mm")
    name_font = ImageFont.truetype(FONT, 150)
    draw.text((200, height // 2 + 6), "Veltro", font=name_font, fill=INK, anchor="lm")
    return image


def icon(size: int) -> Image.Image:
    # Drawn at 4x and scaled down for smooth edges.
    big = size * 4
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    margin = big // 16
    draw.rounded_rectangle((margin, margin, big - margin, big - margin), radius=big // 5, fill=INK)
    font = ImageFont.truetype(FONT, int(big * 0.62))
    draw.text((big // 2, big // 2 + big // 40), "V", font=font, fill=(255, 255, 255, 255), anchor="mm")
    return image.resize((size, size), Image.LANCZOS)


def main() -> None:
    (HERE / "logos").mkdir(exist_ok=True)
    (HERE / "icons").mkdir(exist_ok=True)
    word_mark().save(HERE / "logos/logo-dark.png", optimize=True)
    small = icon(32)
    small.save(HERE / "icons/32x32.png", optimize=True)
    (HERE / "icons/32x32.rgba").write_bytes(small.tobytes())
    icon(128).save(HERE / "icons/128x128.png", optimize=True)
    icon(256).save(HERE / "icons/128x128@2x.png", optimize=True)
    icon(512).save(HERE / "icons/icon.icns")
    icon(256).save(HERE / "icons/icon.ico", sizes=[(16, 16), (32, 32), (48, 48), (64, 64), (128, 128), (256, 256)])


if __name__ == "__main__":
    main()
