"""The engine's view of the Windows version under versions that Wine emulates for one program.

Each case runs a copy of the Wine test program under a name of its own, with Wine's per-program
key HKCU\\Software\\Wine\\AppDefaults\\<name> value Version, so that the prefix's global setting
and the other tests are untouched."""
import os
import re
import shutil
import tempfile
import unittest

import zeptest

CASES = [
    # Wine version name, Windows 9x expected, the "OS" task's version description. The edition
    # depends on the product type Wine reports with each version (XP x64 is a 5.2 system).
    ("win98", True, r"Microsoft Windows 98 SE "),
    ("winxp64", False, r"Microsoft Windows Server 2003, [A-Za-z ]+ Service Pack 2 \(Build 3790\)"),
    ("win7", False, r"(Professional|Server 4\.0) Service Pack 1 \(Build 7601\)"),
]


def set_emulated_version(program_name, version):
    key = "HKCU\\Software\\Wine\\AppDefaults\\" + program_name
    if version is None:
        code, _ = zeptest.run("reg", ["delete", key, "/f"])
    else:
        code, _ = zeptest.run("reg", ["add", key, "/v", "Version", "/d", version, "/f"])
    return code


class VersionEmulation(unittest.TestCase):
    def test_engine_sees_the_emulated_version(self):
        source = os.path.join(zeptest.BIN, "zep_wine_tests.exe")
        folder = tempfile.mkdtemp(prefix="zep-version-")
        try:
            for version, nine_x, description in CASES:
                with self.subTest(version=version):
                    name = "zepver_%s_%d.exe" % (version, os.getpid())
                    program = os.path.join(folder, name)
                    shutil.copy(source, program)
                    self.assertEqual(set_emulated_version(name, version), 0)
                    try:
                        code, output = zeptest.run(
                            program, ["--gtest_filter=VersionEmulation.*"], cwd=folder,
                            env={"ZEP_EXPECT_WIN9X": "1" if nine_x else "0"})
                    finally:
                        set_emulated_version(name, None)
                    text = output.decode("latin-1")
                    self.assertEqual(code, 0, text)
                    printed = re.search(r"<Version [^>]*>([^<]*)</Version>", text)
                    self.assertIsNotNone(printed, text)
                    self.assertRegex(printed.group(1), "^" + description + "$")
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
