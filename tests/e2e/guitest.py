"""Support for the tests of the dialog program: a virtual X display, a Wine prefix of its own
(with the recording mail provider in its system folder) and the Win32 driver that finds the
program's windows and works their controls."""
import os
import re
import shutil
import subprocess
import time

import zeptest

PREFIX = os.path.join(zeptest.SOURCE, "build", "wineprefix-gui")
LOCALE = None  # the Unix locale that Wine takes the prefix's code page from; None: the machine's
SCREENSHOTS = os.path.join(os.path.dirname(zeptest.BIN), "screenshots")
MAIL_PROVIDER = os.path.join(os.path.dirname(zeptest.BIN), "test-mail", "mapi32.dll")
# The recording mail provider with only the 8-bit MAPISendMail, as older systems' libraries.
MAIL_PROVIDER_8_BIT = os.path.join(os.path.dirname(zeptest.BIN), "test-mail-8bit", "mapi32.dll")


def use_prefix(prefix, locale):
    """Makes the functions below work in another prefix, whose programs run under that locale."""
    global PREFIX, LOCALE
    PREFIX, LOCALE = prefix, locale


class Display:
    """Xvfb on a display number it picks itself; stopped by stop()."""

    def __init__(self, depth=24, size="1024x768"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%sx%d" % (size, depth), "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def dump(self):
        """The whole screen as xwd writes it. xwd reads the windows of each visual apart, and a
        window that goes away meanwhile (Wine makes and drops windows of other visuals) fails
        that capture with BadDrawable: such a capture is taken again."""
        for _ in range(5):
            result = subprocess.run(["xwd", "-root", "-silent", "-display", self.name], stdout=subprocess.PIPE)
            if result.returncode == 0:
                return result.stdout
        raise RuntimeError("xwd could not capture display %s" % self.name)

    def screenshot(self, name):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        path = os.path.join(SCREENSHOTS, name + ".png")
        subprocess.run(["convert", "xwd:-", "png:" + path], input=self.dump(), check=True)
        return path

    def pixels(self, left, top, width, height):
        """The screen's pixels in that rectangle, as rows of (r, g, b)."""
        data = subprocess.run(["convert", "xwd:-", "-crop", "%dx%d+%d+%d" % (width, height, left, top), "+repage",
                               "-depth", "8", "rgb:-"], input=self.dump(), stdout=subprocess.PIPE, check=True).stdout
        assert len(data) == 3 * width * height, (len(data), width, height)
        return [[tuple(data[3 * (y * width + x):3 * (y * width + x) + 3]) for x in range(width)]
                for y in range(height)]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)


def wine_env(display, extra=None):
    env = zeptest.wine_env(extra)
    env.update({"WINEPREFIX": PREFIX, "DISPLAY": display.name,
                "WINEDLLOVERRIDES": "mscoree,mshtml=;mapi32=n"})
    if LOCALE:
        env["LC_ALL"] = LOCALE
    return env


def prepare_prefix(display):
    """The prefix (made once), with the recording mail provider as the system's mapi32.dll."""
    env = dict(os.environ, ZEP_WINEPREFIX=PREFIX, **({"LC_ALL": LOCALE} if LOCALE else {}))
    subprocess.run([os.path.join(zeptest.SOURCE, "tools", "wineprefix.sh")], env=env, stdout=subprocess.DEVNULL,
                   check=True)
    install_mail_provider(MAIL_PROVIDER)


def install_mail_provider(library):
    shutil.copy(library, os.path.join(PREFIX, "drive_c", "windows", "system32", "mapi32.dll"))



def stop_wine():
    subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=dict(os.environ, WINEPREFIX=PREFIX),
                   stderr=subprocess.DEVNULL)
    subprocess.run(["/usr/lib/wine/wineserver", "-w"], env=dict(os.environ, WINEPREFIX=PREFIX),
                   stderr=subprocess.DEVNULL)


def host_path(windows_path):
    """The host path of a C: path of the prefix."""
    assert windows_path[:3].upper() == "C:\\", windows_path
    return os.path.join(PREFIX, "drive_c", *windows_path[3:].rstrip("\\").split("\\"))


def reg_add(display, key, value_args):
    subprocess.run([zeptest.WINE, "reg", "add", key, *value_args, "/f"], env=wine_env(display),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def reg_query(display, key, value):
    """The data of a text value of the prefix's registry."""
    out = subprocess.run([zeptest.WINE, "reg", "query", key, "/v", value], env=wine_env(display),
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True).stdout
    for line in out.splitlines():
        words = line.split(None, 2)
        if len(words) == 3 and words[0] == value:
            return words[2].strip()
    raise AssertionError("no value %s in %s" % (value, key))


def unescape(text):
    """The driver's escapes undone in one pass: \\\\, \\r and \\n."""
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r"}.get(m.group(1), m.group(1)), text)


class DriverError(AssertionError):
    pass


class Driver:
    """gui_driver.exe: one command per line, one answer per line."""

    def __init__(self, display):
        self.display_name = display.name
        self.process = subprocess.Popen([zeptest.WINE, os.path.join(zeptest.BIN, "gui_driver.exe")],
                                        env=wine_env(display), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, encoding="latin-1")

    def ask(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        lines = []
        while True:
            answer = self.process.stdout.readline()
            if not answer:
                raise DriverError("the driver ended while answering: " + line)
            answer = answer.rstrip("\r\n")
            if answer.startswith(("row ", "child ")):
                lines.append(answer)
                continue
            return answer, lines

    def _ok(self, line):
        answer, lines = self.ask(line)
        if answer != "ok" and not answer.startswith("ok "):
            raise DriverError("%s: %s" % (line, answer))
        return answer[3:], lines

    def find(self, title, control, timeout=60):
        """The window of a visible dialog with that caption and control; None after the timeout."""
        answer, _ = self.ask("find %d %d %s" % (timeout * 1000, control, title))
        if answer == "timeout":
            return None
        if not answer.startswith("ok "):
            raise DriverError(answer)
        return answer[3:]

    def wait_gone(self, window, timeout=60):
        return self.ask("gone %d %s" % (timeout * 1000, window))[0] == "ok"

    def text(self, window, control):
        return unescape(self._ok("text %s %d" % (window, control))[0])

    def set_text(self, window, control, text):
        # The driver takes the text in UTF-8, through a pipe read as Latin-1.
        self._ok("settext %s %d %s" % (window, control, text.encode("utf-8").decode("latin-1")))

    def state(self, window, control):
        """(enabled, visible)"""
        enabled, visible = self._ok("state %s %d" % (window, control))[0].split()
        return enabled == "1", visible == "1"

    def enabled(self, window, control):
        return self.state(window, control)[0]

    def click(self, window, control):
        self._ok("click %s %d" % (window, control))

    def key(self, window, key):
        self._ok("key %s %s" % (window, key))

    def close(self, window):
        self._ok("close %s" % window)

    def syscommand(self, window, number):
        self._ok("syscommand %s %d" % (window, number))

    def progress(self, window, control):
        """(position, upper limit)"""
        return tuple(int(word) for word in self._ok("progress %s %d" % (window, control))[0].split())

    def alt(self, window, letter):
        self._ok("alt %s %s" % (window, letter))

    def focus(self, window):
        """The number of the control with the keyboard focus; 0 for none of the window's."""
        return int(self._ok("focus %s" % window)[0])

    def cursor(self, window, control, wanted=None, unwanted=None, timeout=10):
        """The cursor shown with the pointer over that control once it is the wanted one (or any
        but the unwanted one), or the last one seen after the timeout. The pointer is moved by X
        itself: Wine does not ask a window for its cursor after its own SetCursorPos."""
        left, top, width, height = self.rect(window, control)
        end = time.monotonic() + timeout
        nudge = 0
        while True:
            nudge ^= 1
            subprocess.run(["xdotool", "mousemove", str(left + width // 2 + nudge), str(top + height // 2)],
                           env=dict(os.environ, DISPLAY=self.display_name), check=True)
            shown = self._ok("cursor")[0]
            if (wanted is None or shown == wanted) and shown != unwanted and shown != "0":
                return shown
            if time.monotonic() >= end:
                return shown
            time.sleep(0.1)

    def rect(self, window, control):
        """The control's client area on the screen: (left, top, width, height)."""
        return tuple(int(word) for word in self._ok("rect %s %d" % (window, control))[0].split())

    def rows(self, window, control):
        _, lines = self._ok("rows %s %d" % (window, control))
        return [unescape(line[4:]) for line in lines]

    def reveal(self, window):
        self._ok("reveal %s" % window)

    def running(self, process_id):
        return self._ok("running %d" % process_id)[0] == "1"

    def wait_until(self, condition, timeout=60):
        """Polls a condition of the windows until it holds; False after the timeout."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if condition():
                return True
            time.sleep(0.1)
        return condition()

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
