"""pytest fixtures for tests against vantel-controller: vantel_controller (a fresh controller
for each test, or the one --vantel-address names), vantel_session (a session on it) and
vantel_controller_factory (more controllers, with settings of their own).

    @pytest.mark.vantel(settings={"VANTEL_SIM_LATENCY_MS": "20"}, args=["--max-unread", "100"])
    def test_slow(vantel_session): ...
"""
import os

import pytest

from . import connect
from ._process import ControllerProcess

# Unless a test says otherwise: results at once, so that tests wait on nothing but the controller.
DEFAULT_SETTINGS = {"VANTEL_SIM_LATENCY_MS": "0"}

_LOG = pytest.StashKey()
_BINARY = pytest.StashKey()


def pytest_addoption(parser):
    group = parser.getgroup("vantel", "vantel-controller")
    group.addoption("--vantel-address", metavar="ADDRESS",
                    help="run against the controller at ADDRESS (unix:PATH or tcp:HOST:PORT) instead of a fresh "
                         "vantel-controller for each test; the tests share its state")
    group.addoption("--vantel-token-file", metavar="FILE", help="token for --vantel-address")
    group.addoption("--vantel-ca", metavar="FILE", help="CA certificates for --vantel-address over TLS")


def pytest_configure(config):
    # As the run was started: a test may change the working folder (pytester does).
    named = os.environ.get("VANTEL_CONTROLLER")
    config.stash[_BINARY] = os.path.abspath(named) if named else None
    config.addinivalue_line("markers", "vantel(settings=None, args=()): VANTEL_SIM_* settings and options of the "
                                       "test's own vantel-controller (closest marker wins per setting)")


class Controller:
    """The controller a test talks to: address, and (when the test started it) process."""

    def __init__(self, address, token_file=None, ca=None, process=None):
        self.address, self.token_file, self.ca, self.process = address, token_file, ca, process

    def connect(self, client="pytest", **kw):
        """Another session on this controller."""
        return connect(self.address, self.token_file, self.ca, client, **kw)

    def log(self):
        """What the controller wrote so far ("" for one this run did not start)."""
        return self.process.log() if self.process else ""

    def __repr__(self):
        return f"<vantel controller {self.address}>"


def _marked(node):
    settings, args = dict(DEFAULT_SETTINGS), []
    # Outermost first, so that the closest marker wins.
    for mark in reversed(list(node.iter_markers("vantel"))):
        unknown = set(mark.kwargs) - {"settings", "args"}
        if mark.args or unknown:
            raise pytest.UsageError(f"{node.nodeid}: @pytest.mark.vantel takes settings= and args= only")
        settings.update(mark.kwargs.get("settings") or {})
        args += list(mark.kwargs.get("args") or ())
    return settings, args


def _end(process):
    status = process.stop()
    if status != 0:
        pytest.fail(f"vantel-controller (pid {process.pid}) ended with status {status} after SIGTERM; its log:\n{process.log()}",
                    pytrace=False)


@pytest.fixture
def vantel_controller_factory(request, tmp_path):
    """start(settings=None, args=()) -> Controller: a fresh vantel-controller (on top of the
    defaults, settings as given), ended with SIGTERM after the test."""
    started = []

    def start(settings=None, args=()):
        merged = dict(DEFAULT_SETTINGS, **(settings or {}))
        process = ControllerProcess(str(tmp_path / f"controller-{len(started) + 1}"), merged, args,
                                    request.config.stash[_BINARY])
        started.append(process)
        request.node.stash.setdefault(_LOG, []).append(process)
        return Controller(process.address, process=process)

    yield start
    for process in started:
        _end(process)


@pytest.fixture
def vantel_controller(request, tmp_path):
    """The test's controller: a fresh vantel-controller (settings from @pytest.mark.vantel),
    or the running one --vantel-address names, when given."""
    address = request.config.getoption("vantel_address")
    if address:
        yield Controller(address, request.config.getoption("vantel_token_file"), request.config.getoption("vantel_ca"))
        return
    settings, args = _marked(request.node)
    process = ControllerProcess(str(tmp_path / "controller"), settings, args, request.config.stash[_BINARY])
    request.node.stash.setdefault(_LOG, []).append(process)
    yield Controller(process.address, process=process)
    _end(process)


@pytest.fixture
def vantel_session(vantel_controller):
    """A session on the test's controller, Init done, closed (Exit) after the test."""
    with vantel_controller.connect() as session:
        yield session


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.failed and report.when == "call":
        for process in item.stash.get(_LOG, []):
            report.sections.append((f"vantel-controller {process.address}", process.log()))
