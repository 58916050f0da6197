"""Support for end-to-end tests: the Windows programs of the x86_64 build run under Wine in the
build tree's private prefix, each test in an install folder of its own."""
import errno
import os
import re
import shutil
import subprocess
import tempfile
import time

SOURCE = os.environ.get("ZEP_SOURCE", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BIN = os.environ.get("ZEP_BIN", os.path.join(SOURCE, "build", "win64", "bin"))
WINE = "/usr/lib/wine/wine64"
PREFIX = os.environ.get("ZEP_WINEPREFIX", os.path.join(SOURCE, "build", "wineprefix"))

with open(os.path.join(SOURCE, "CMakeLists.txt")) as _project:
    VERSION = re.search(r"project\(\w+ VERSION ([\d.]+)", _project.read()).group(1)

# A configuration whose sections are neither "sysinfo" nor "corvan": no sections by default.
NO_DEFAULT_SECTIONS = """<?xml version="1.0"?>
<DiagConfig>
  <Section option="malware"><EnvVars/></Section>
  <Section option="scan"/>
</DiagConfig>
"""

# OS, then "RouteTable" ("route print"), then EnvVars: with the slow stand-in installed as
# SLOW_PROGRAM in the program's folder, a run that can be stopped in its middle. Wine's system
# folders have no route.exe, so the run looks for it beside the program (a program the system has
# is taken from the system folder only).
SLOW_PROGRAM = "route.exe"
SLOW_CONFIG = """<?xml version="1.0"?>
<DiagConfig version="slow">
  <Section option="sysinfo">
    <OS/>
    <RouteTable/>
    <EnvVars/>
  </Section>
</DiagConfig>
"""

# Names of system libraries that are not among Windows' known DLLs, as an attacker would plant
# them beside a program, and the library that records its loading in their place
# (tests/planted/recording_library.cpp).
PLANTED_LIBRARIES = ("version", "comctl32", "mapi32", "dbghelp")
RECORDING_LIBRARY = os.path.join(os.path.dirname(BIN), "test-planted", "recording_library.dll")


def wine_env(extra=None):
    env = dict(os.environ)
    env.update({"WINEPREFIX": PREFIX, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="})
    env.pop("DISPLAY", None)
    if extra:
        env.update(extra)
    return env


def windows_path(unix_path):
    """The Wine name of a host path (drive Z: is the host's root)."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def prefix_copy(name):
    """A copy of the build tree's prefix at build/<name>, for runs that change a prefix (its locale,
    its system folder): made once and kept between runs."""
    prefix = os.path.join(SOURCE, "build", name)
    if not os.path.isfile(os.path.join(prefix, "system.reg")):
        shutil.rmtree(prefix, ignore_errors=True)
        shutil.copytree(PREFIX, prefix, symlinks=True, ignore=shutil.ignore_patterns("wineserver"))
    return prefix


def install_dir(files=("zep.dll", "qzip.dll", "zepcli.exe"), config=None):
    """A fresh folder holding the named built files and, optionally, a zepconfig.xml text."""
    folder = tempfile.mkdtemp(prefix="zep-e2e-")
    for name in files:
        shutil.copy(os.path.join(BIN, name), folder)
    if config is not None:
        with open(os.path.join(folder, "zepconfig.xml"), "w", newline="\r\n") as f:
            f.write(config)
    return folder


def plant_libraries(folder, record, overrides):
    """Copies of the recording library beside the programs of folder under PLANTED_LIBRARIES' names;
    returns the environment that has them record into record and makes Wine load such a library
    from beside the program first, as Windows would (native before its own): overrides are the
    WINEDLLOVERRIDES to keep."""
    for name in PLANTED_LIBRARIES:
        shutil.copy(RECORDING_LIBRARY, os.path.join(folder, name + ".dll"))
    return {"ZEP_LIBRARY_RECORD": windows_path(record),
            "WINEDLLOVERRIDES": overrides + ";" + ",".join(PLANTED_LIBRARIES) + "=n,b"}


def run(program, args=(), cwd=None, timeout=600, env=None):
    """Runs a Windows program under Wine; returns (exit code, standard output bytes)."""
    result = subprocess.run([WINE, program, *args], cwd=cwd, env=wine_env(env), stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, timeout=timeout)
    return result.returncode, result.stdout


def zepcli(folder, args=(), env=None, timeout=600):
    """Runs the zepcli.exe of an install folder with that folder as its current directory;
    returns (exit code, standard output bytes)."""
    return run(os.path.join(folder, "zepcli.exe"), args, cwd=folder, timeout=timeout, env=env)


# The closing lines of a run that name its archive (a Windows path).
ARCHIVE_LINE = re.compile(r"Archived logs are located at:\r\n  (.*_zeplog\.zip)\r\n")


def archive_in(logdir):
    """The host path of the one archive a run left in logdir (failing when there is not exactly one)."""
    archives = [n for n in os.listdir(logdir) if n.endswith("_zeplog.zip")]
    assert len(archives) == 1, os.listdir(logdir)
    return os.path.join(logdir, archives[0])


def entries_by_name(z):
    """The entries of an open archive by their file name (the part after the last separator)."""
    return {n.replace("\\", "/").split("/")[-1]: n for n in z.namelist()}


def fill(folder):
    """Writes a file into folder until the file system refuses a single byte more."""
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
        for block in (1 << 20, 4096, 1):
            try:
                while True:
                    f.write(b"\0" * block)
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise


def wait_until(condition, seconds, step=0.05):
    """Waits until condition() holds; False when the seconds run out first."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(step)
    return True
