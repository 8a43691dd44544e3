"""A vantel-controller of the caller's own: started on a Unix socket in a private folder, ready
when it says READY=1 on a notify socket of ours, ended with SIGTERM."""
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from ._errors import ControllerFailed

LOG_TAIL = 16 << 10
_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def find_binary(named=None):
    """named, else $VANTEL_CONTROLLER, else vantel-controller on PATH."""
    named = named or os.environ.get("VANTEL_CONTROLLER")
    if named:
        if not os.access(named, os.X_OK):
            raise ControllerFailed(f"VANTEL_CONTROLLER={named!r} is no program this user may run")
        return named
    found = shutil.which("vantel-controller")
    if not found:
        raise ControllerFailed("no vantel-controller: put it on PATH or name it in VANTEL_CONTROLLER")
    return found


def _environment(settings):
    # The caller's VANTEL_SIM_* would make a test depend on who runs it.
    env = {k: v for k, v in os.environ.items() if not k.startswith("VANTEL_SIM_") and k != "NOTIFY_SOCKET"}
    for name, value in settings.items():
        if not isinstance(name, str) or not _NAME.fullmatch(name):
            raise ValueError(f"{name!r} is no environment variable name")
        if isinstance(value, bool) or not isinstance(value, (str, int)) or "\0" in str(value):
            raise ValueError(f"setting {name} must be a str or an int, not {value!r}")
        env[name] = str(value)
    return env


class ControllerProcess:
    """A running vantel-controller: address, pid, log_path; stop() ends it and gives its exit status."""

    def __init__(self, folder, settings=None, args=(), binary=None, ready_timeout=60.0):
        binary = binary or find_binary()
        os.makedirs(folder, exist_ok=True)
        settings = dict(settings or {})
        host = os.path.join(folder, "host")
        os.makedirs(host, exist_ok=True)
        settings.setdefault("VANTEL_SIM_HOST_DIR", host)
        env = _environment(settings)
        self.settings = settings
        self.log_path = os.path.join(folder, "controller.log")
        # A socket's path has room for about 100 bytes; the test's folder may be deeper than that.
        self._dir = tempfile.mkdtemp(prefix="vantel-", dir=None if len(tempfile.gettempdir()) < 60 else "/tmp")
        self.address = "unix:" + os.path.join(self._dir, "controller.sock")
        notify_path = os.path.join(self._dir, "notify")
        self._notify = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self._notify.bind(notify_path)
        env["NOTIFY_SOCKET"] = notify_path
        self.process = None
        try:
            with open(self.log_path, "wb") as log:
                self.process = subprocess.Popen([binary, "--listen", self.address, *args], env=env,
                                                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
            self.pid = self.process.pid
            self._wait_ready(ready_timeout)
        except BaseException:
            self.stop()
            raise
        finally:
            self._notify.close()

    def _wait_ready(self, timeout):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise ControllerFailed(f"vantel-controller did not say READY=1 within {timeout:g} s; its log:\n{self.log()}")
            readable, _, _ = select.select([self._notify], [], [], min(left, 0.2))
            if readable:
                datagram = self._notify.recv(4096)
                if b"READY=1" in datagram.split(b"\n"):
                    return
            status = self.process.poll()
            if status is not None:
                raise ControllerFailed(f"vantel-controller ended with status {status} before it was ready; its log:\n{self.log()}")

    def log(self, limit=LOG_TAIL):
        """The end of what the controller wrote to standard error."""
        try:
            with open(self.log_path, "rb") as f:
                f.seek(max(0, os.path.getsize(self.log_path) - limit))
                return f.read().decode("utf-8", "replace")
        except OSError as e:
            return f"(no log: {e.strerror})"

    def stop(self, timeout=30.0):
        """SIGTERM, and its exit status; SIGKILL (status None) when it does not end in time."""
        status = None
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                status = self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        elif self.process is not None:
            status = self.process.returncode
        shutil.rmtree(self._dir, ignore_errors=True)
        return status
