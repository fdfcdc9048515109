#!/usr/bin/python3
"""Draws the word mark, the bundle icons and the scalable icon from DejaVu Sans Bold (fonts-dejavu-core, python3-pil).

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


# The "V" of DejaVu Sans Bold as a polygon, in font units below the cap line: its left edge at x 0 of
# an advance of 1585, its cap height 1493, in a font of 2048 units with ascent 1901 and descent 483.
V_OUTLINE = [(10, 0), (397, 0), (792, 1098), (1188, 0), (1575, 0), (1022, 1493), (563, 1493)]


def icon_svg() -> str:
    """The icon as a drawing, placed exactly as icon() places the letter, on a 256 grid."""
    size = 256
    margin = size / 16
    scale = size * 0.62 / 2048
    # icon() anchors the letter at the middle of its advance and of ascent..descent.
    baseline = size / 2 + size / 40 + (1901 - 483) / 2 * scale
    left = size / 2 - 1585 / 2 * scale
    top = baseline - 1493 * scale
    points = " ".join(f"{left + x * scale:.2f},{top + y * scale:.2f}" for x, y in V_OUTLINE)
    side = size - 2 * margin
    ink = "#{:02x}{:02x}{:02x}".format(*INK[:3])
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">\n'
        f'  <rect x="{margin:g}" y="{margin:g}" width="{side:g}" height="{side:g}" rx="{size / 5:g}" fill="{ink}"/>\n'
        f'  <polygon points="{points}" fill="#ffffff"/>\n'
        "</svg>\n"
    )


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
    (HERE / "icons/scalable.svg").write_text(icon_svg())
    icon(256).save(HERE / "icons/icon.ico", sizes=[(16, 16), (32, 32), (48, 48), (64, 64), (128, 128), (256, 256)])


if __name__ == "__main__":
    main()
