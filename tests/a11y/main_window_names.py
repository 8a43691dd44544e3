"""What assistive technology reads of the main window, through AT-SPI.

Run under a session bus and a virtual display (see tests/CMakeLists.txt):
    main_window_names.py VANTEL VANTEL_SEND
The console starts against its embedded simulator with throw-away stores.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

try:
    import pyatspi
except ImportError:
    sys.exit("main_window_names.py: pyatspi is missing (Debian package python3-pyatspi)")

# pyatspi's own calls into libatspi, not ours.
warnings.filterwarnings("ignore", message="Atspi.Accessible.get_text_iface is deprecated")

VANTEL = VANTEL_SEND = None
TITLE = "PLEXA-Vantel"
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
SET_VARIABLE = 32712  # "Variablen" > "Set", which reads fields 1 and 2


def poll(what, find, bound=30.0, process=None):
    """find() until it gives something; a console that never shows it fails the test."""
    end = time.monotonic() + bound
    while time.monotonic() < end:
        if process is not None and process.poll() is not None:
            raise AssertionError(f"no {what}: the console ended with status {process.returncode}")
        try:
            found = find()
        except Exception:  # the tree changes under the walk while the window builds
            found = None
        if found:
            return found
        time.sleep(0.2)
    raise AssertionError(f"no {what} within {bound:.0f} s")


def descendants(node, depth=0):
    # Menus are GTK's own and named already; bound the walk against a runaway tree.
    if depth > 40 or node.getRole() in (pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_MENU):
        return
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child, depth + 1)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, text.characterCount)


class MainWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Class cleanups run also when the set-up fails half way.
        cls.tmp = tempfile.mkdtemp(prefix="vantel-a11y-")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
        os.chmod(cls.tmp, 0o700)
        env = dict(os.environ)
        env.pop("NO_AT_BRIDGE", None)
        env.pop("GTK_A11Y", None)
        env.update(VANTEL_REGISTRY=f"{cls.tmp}/user.db", VANTEL_MACHINE_REGISTRY=f"{cls.tmp}/machine.db",
                   VANTEL_JOURNAL="off", XDG_RUNTIME_DIR=cls.tmp, LANG="C.UTF-8")
        cls.env = env
        cls.addClassCleanup(stop, subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], env=env))
        subprocess.run([VANTEL, "/RegServer"], env=env, check=True, timeout=60)
        cls.app = subprocess.Popen([VANTEL], env=env)
        cls.addClassCleanup(stop, cls.app)
        cls.frame = poll("accessible window named " + TITLE, cls.find_frame, process=cls.app)

    @classmethod
    def find_frame(cls):
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.get_process_id() != cls.app.pid:
                continue
            for window in app:
                if window is not None and window.name == TITLE:
                    return window
        return None

    def nodes(self, role):
        return [n for n in descendants(self.frame) if n.getRole() == role]

    def fields(self):
        return [n for n in self.nodes(pyatspi.ROLE_TEXT) if n.parent.getRole() == pyatspi.ROLE_COMBO_BOX]

    def assertMeaningful(self, names, count):
        self.assertEqual(len(names), count, names)
        self.assertEqual(len(set(names)), len(names), f"names repeat: {sorted(names)}")
        for name in names:
            # A caption alone ("50", "Off") says nothing of what the control belongs to.
            self.assertRegex(name, r"\w+\W+\w+", f"not a meaningful name: {name!r}")
            self.assertNotRegex(name, r"^\W*\d*\W*$", f"only a number: {name!r}")

    def test_every_parameter_field_and_panel_button_has_its_own_name(self):
        fields = poll("ten parameter fields", lambda: self.fields() if len(self.fields()) == 10 else None)
        self.assertMeaningful([f.name for f in fields], 10)
        buttons = self.nodes(pyatspi.ROLE_PUSH_BUTTON)
        self.assertMeaningful([b.name for b in buttons], 21)

    def status_texts(self, bar):
        return [t for t in (text_of(n) for n in descendants(bar)) if t is not None]

    def test_the_status_line_and_the_fields_descriptions_follow_a_command(self):
        fields = poll("ten parameter fields", lambda: self.fields() if len(self.fields()) == 10 else None)
        bars = poll("status bar", lambda: self.nodes(pyatspi.ROLE_STATUS_BAR))
        self.assertEqual(len(bars), 1)
        self.assertTrue(bars[0].name)
        before = poll("text in the status bar", lambda: [t for t in self.status_texts(bars[0]) if t])
        self.assertTrue(any(re.fullmatch(r"\d+ ausstehend", t) for t in before), before)
        self.assertFalse(any("Set" in t for t in before), before)

        subprocess.run([VANTEL_SEND, str(SET_VARIABLE), str(self.app.pid)], env=self.env, check=True, timeout=30)
        described = poll("description of the first field", lambda: fields[0].description)
        self.assertTrue(described.startswith("Set: "), described)
        self.assertEqual(fields[4].description, "", "field 5 is not read by Set")
        # The outcome names the command.
        poll("the command's outcome in the status bar",
             lambda: [t for t in self.status_texts(bars[0]) if "Variablen/Set" in t])

if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: main_window_names.py VANTEL VANTEL_SEND")
    VANTEL, VANTEL_SEND = sys.argv[1], sys.argv[2]
    for path in (VANTEL, VANTEL_SEND, BUS_LAUNCHER):
        if not os.access(path, os.X_OK):
            sys.exit(f"main_window_names.py: {path} cannot be run")
    unittest.main(argv=sys.argv[:1], verbosity=2)
