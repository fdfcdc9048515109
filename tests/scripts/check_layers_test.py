"""scripts/check-layers over small trees of its own: what it lets through and what it reports."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECKER = Path(__file__).resolve().parents[2] / "scripts" / "check-layers"


def check(files):
    """Runs the checker over a tree of {path: text}; its exit code and report lines."""
    with tempfile.TemporaryDirectory() as folder:
        src = Path(folder)
        for path, text in files.items():
            (src / path).parent.mkdir(parents=True, exist_ok=True)
            (src / path).write_text(text)
        run = subprocess.run([sys.executable, CHECKER, src], capture_output=True, text=True)
        lines = [line.replace(f"{src}/", "") for line in run.stderr.splitlines()[:-1]]
        return run.returncode, lines


class CheckLayers(unittest.TestCase):
    def test_includes_within_the_layers_pass(self):
        cases = {
            "own folder": {"audio/a.cpp": '#include "audio/b.h"\n'},
            "a layer below": {"app/a.cpp": '#include "recordings/r.h"\n#include "base/log.h"\n'},
            "beside the file": {"linux/shell/w.cpp": '#include "window_keys.h"\n'},
            "bytes veltro_embed generates": {"upload/c.cpp": '#include "embedded/ca_bundle_pem.h"\n'},
            "a system header": {"audio/a.cpp": "#include <linux/input.h>\n"},
            "a backend on the portable parts": {"linux/tray/t.cpp": '#include "shell/menu.h"\n#include "linux/glib.h"\n'},
            "the assembly on a backend": {"assembly/s.cpp": '#include "linux/audio/linux_audio.h"\n'},
            "the program on the assembly": {"main.cpp": '#include "assembly/run.h"\n'},
        }
        for name, files in cases.items():
            with self.subTest(name):
                self.assertEqual(check(files), (0, []))

    def test_each_offending_include_is_reported_at_its_line(self):
        cases = {
            "a backend from portable code": (
                {"audio/levels.cpp": '#include "audio/levels.h"\n\n#include "linux/audio/sound_server.h"\n'},
                ['audio/levels.cpp:3: audio/ may not include linux/ ("linux/audio/sound_server.h"); '
                 "it may include audio/, base/, url/, platform/, shell/, upload/"]),
            "a sibling in the same layer": (
                {"shell/a.cpp": '#include "upload/put.h"\n'},
                ['shell/a.cpp:1: shell/ may not include upload/ ("upload/put.h"); '
                 "it may include shell/, base/, url/, platform/"]),
            "a backend on the command registry": (
                {"linux/shell/s.cpp": '  #  include "app/command_table.h"\n'},
                ['linux/shell/s.cpp:1: linux/ may not include app/ ("app/command_table.h"); '
                 "it may include linux/, base/, url/, platform/, shell/, notifications/"]),
            "a climb out of the folder": (
                {"base/a.cpp": '#include "../app/x.h"\n'},
                ['base/a.cpp:1: "../app/x.h" climbs out of its folder: name the header from src/']),
            "a folder outside the layers": (
                {"base/a.cpp": '#include "vendor/x.h"\n'},
                ['base/a.cpp:1: "vendor/x.h": vendor/ is not a folder of the layers']),
            "a file in a folder without a layer": (
                {"extras/a.cpp": '#include "base/log.h"\n'},
                ["extras/a.cpp:1: extras has no layer: add it to LAYERS in scripts/check-layers"]),
        }
        for name, (files, report) in cases.items():
            with self.subTest(name):
                self.assertEqual(check(files), (1, report))


if __name__ == "__main__":
    unittest.main()
