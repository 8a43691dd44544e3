"""The client against a fresh vantel-controller per test (the plugin's fixtures)."""
import os
import socket

import grpc
import pytest

import vantel
import vantel._session
from vantel import controller_pb2 as pb
from vantel._calls import Call, parse_describe
from vantel._process import ControllerProcess, find_binary


def show(session, variable):
    return session.request("ShowVar", variable, "").result()["value"]


def test_connect_describes_the_call_list(vantel_session):
    assert vantel_session.controller.startswith("vantel-controller")
    show_var = vantel_session.describe("ShowVar")
    assert (show_var.kind, show_var.inputs, show_var.results) == ("request", ("variable", "option"), ("ShowVarResult",))
    # Init's window and message numbers are the client's, not the caller's.
    assert vantel_session.describe("Init").inputs == ("app", "robot", "options")
    with pytest.raises(KeyError, match="NoSuchCall"):
        vantel_session.describe("NoSuchCall")


def test_request_and_result(vantel_session):
    assert vantel_session.request("SetVar", "$OV_PRO", "42").result().ok
    result = vantel_session.request("ShowVar", "$OV_PRO", "").result()
    assert result.ok and result["value"] == result[0] == "42"
    refused = vantel_session.request("SetVar", "$OV_PRO", "150").result()
    assert not refused.ok and "150 is outside 0..100" in refused.reason
    # Names with blanks, several out-values, numbers.
    prop = vantel_session.request("VolumeGetProp", "USER:").result()
    assert prop.ok and prop["capacity"] == prop["used"] + prop["free"]


def test_arguments_are_checked_before_they_travel(vantel_session):
    with pytest.raises(TypeError, match=r"ShowVar: argument 'variable' must be str, not int"):
        vantel_session.request("ShowVar", 5, "")
    with pytest.raises(TypeError, match=r"ShowVar takes 2 argument\(s\) \(variable, option\), not 1"):
        vantel_session.request("ShowVar", "$OV_PRO")
    with pytest.raises(ValueError, match=r"Confirm: argument 'number' is 40000, outside i16's range"):
        vantel_session.request("Confirm", 40000)
    with pytest.raises(TypeError, match=r"argument 'lines' must be a list of str, not str"):
        vantel_session.request("ModuleCodeInsertLines", 1, 1, "one line")
    with pytest.raises(TypeError, match="is a request"):
        vantel_session.call("ShowVar", "$OV_PRO", "")


def test_refusals_carry_the_controllers_words(vantel_controller, vantel_session):
    with pytest.raises(vantel.Error, match="16384 characters") as refused:
        vantel_session.request("ShowVar", "x" * 70000, "")
    assert refused.value.code == grpc.StatusCode.RESOURCE_EXHAUSTED
    assert vantel_session.call("Exit").ok
    with pytest.raises(vantel.NotStarted, match="ShowVar was not started"):
        vantel_session.request("ShowVar", "$OV_PRO", "")
    with pytest.raises(vantel.Error):
        vantel.connect(vantel_controller.address + ".missing", timeout=2)


def test_direct_call(vantel_session):
    robots = vantel_session.call("GetRobots")
    assert robots.ok and robots["robots"] == "ARM_1"


def test_standing_job_notifies_until_aborted(vantel_controller, vantel_session):
    watch = vantel_session.request("SetInfo", "$OV_PRO", "")
    assert watch.result()["value"] == "100"
    # A change made by another client reaches this session's subscription.
    with vantel_controller.connect(client="other") as other:
        assert other.request("SetVar", "$OV_PRO", "55").result().ok
    assert watch.wait_for("Result")["value"] == "55"
    assert watch.abort()
    assert [n.type_name for n in watch.notifications()] == ["CommandAbort"]
    assert watch.ended and not watch.abort()
    with pytest.raises(vantel.Error, match="SetInfo job .* ended without a Result"):
        watch.wait_for("Result", timeout=60)


def test_question_answered(vantel_session):
    job = vantel_session.request("EditExec", "ask Which part?|Bolt|Nut")
    question = job.wait_for("SyncAddDialog")
    assert question["text 1"] == "Which part?" and question["answers"] == ["Bolt", "Nut"]
    with pytest.raises(ValueError, match="'Screw' is not an answer"):
        vantel_session.answer(question, "Screw")
    vantel_session.answer(question, "Nut")
    assert job.result().ok
    assert "Nut" in vantel_session.wait_for("AsyncAddInfo")["text 1"]
    with pytest.raises(vantel.Refused):
        vantel_session.answer(question, 0)


def test_aborted_job_and_session_notifications(vantel_session):
    with pytest.raises(vantel.Aborted, match="EditExec job .* was aborted"):
        vantel_session.request("EditExec", "abort").result()
    vantel_session.request("EditExec", "keyswitch 1").result()
    vantel_session.request("EditExec", "key 0x1234").result()
    assert vantel_session.wait_for("KeySwitch")["position"] == 1
    assert vantel_session.wait_for("OperatorKey")["key"] == 0x1234


def test_controller_that_never_gets_ready_is_reported(tmp_path):
    with pytest.raises(vantel.ControllerFailed, match="ended with status 1 before it was ready"):
        ControllerProcess(str(tmp_path), binary="/bin/false")


def test_unread_notifications_are_bounded_and_counted(vantel_session, monkeypatch):
    monkeypatch.setattr(vantel._session, "QUEUE_BOUND", 3)
    for i in range(5):
        vantel_session.request("EditExec", f"info message {i}").result()
    seen = [(n.type_name, n.values[0]) for n in vantel_session.notifications(timeout=1)]
    assert seen[0] == ("Dropped", 2) and [v for _, v in seen[1:]] and len(seen) == 4
    assert seen[-1][0] == "AsyncAddInfo"


def test_what_the_controller_sends_is_checked(vantel_session):
    described = pb.DescribeReply(calls=[pb.CallDescription(number=1, name="Init", kind="direct")])
    with pytest.raises(vantel.ProtocolError, match="does not hold together"):
        parse_describe(described)
    described = pb.DescribeReply(calls=[pb.CallDescription(number=0, name="Bad\x1b[2J", kind="direct")])
    with pytest.raises(vantel.ProtocolError, match="name this client does not take"):
        parse_describe(described)
    show_result = vantel_session.describe("ShowVarResult")
    with pytest.raises(vantel.ProtocolError, match="sent number for a text"):
        show_result.outs(pb.CallReply(ret=1, outs=[pb.Value(number=7)]))
    assert vantel._session.showable("a\x1b[31mb\u202e" + "x" * 1000) == "a [31mb " + "x" * 248


def test_token_over_tcp(vantel_controller_factory, tmp_path):
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    token = tmp_path / "token"
    token.write_text("s3cret\n")
    controller = vantel_controller_factory(args=["--listen", f"tcp:127.0.0.1:{port}", "--token-file", str(token)])
    with vantel.connect(f"tcp:127.0.0.1:{port}", token_file=str(token)) as session:
        assert session.call("GetRobots").ok
    with pytest.raises(vantel.Error, match="asks for a token") as refused:
        vantel.connect(controller.address)
    assert refused.value.code == grpc.StatusCode.UNAUTHENTICATED


def test_a_stopped_controller_ends_the_waits(vantel_controller, vantel_session):
    watch = vantel_session.request("SetInfo", "$OV_PRO", "")
    watch.result()
    assert vantel_controller.process.stop() == 0
    with pytest.raises(vantel.SessionEnded, match="stopped"):
        watch.wait_for("Result", timeout=30)


# Taken before pytester changes the working folder.
PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(vantel.__file__)))
CONTROLLER = os.path.abspath(find_binary())

PLUGIN_TESTS = '''
import pytest

def note(session):
    return session.request("ShowVar", "$NOTE", "").result()["value"]

def test_sets(vantel_session):
    assert vantel_session.request("SetVar", "$NOTE", '"leak"').result().ok

def test_fresh(vantel_session):
    assert note(vantel_session) != '"leak"'

def test_outer(vantel_session):
    assert note(vantel_session) == '"outer"'

@pytest.mark.vantel(settings={"VANTEL_SIM_LATENCY_MS": "bogus"})
def test_failing_shows_the_log(vantel_session):
    assert False
'''


def test_plugin_fresh_controllers_and_vantel_address(pytester, vantel_controller, vantel_session, monkeypatch):
    # The inner pytest runs in a folder of its own: relative paths would not reach.
    monkeypatch.setenv("PYTHONPATH", PACKAGE_ROOT)
    monkeypatch.setenv("VANTEL_CONTROLLER", CONTROLLER)
    pytester.makepyfile(test_inner=PLUGIN_TESTS)
    # Each test its own controller: what one sets, the next does not see.
    fresh = pytester.runpytest_subprocess("-p", "vantel.pytest_plugin", "-p", "no:cacheprovider", "-k", "sets or fresh or failing")
    fresh.assert_outcomes(passed=2, failed=1)
    fresh.stdout.fnmatch_lines(['*vantel-controller unix:*', '*VANTEL_SIM_LATENCY_MS="bogus"*'])
    # --vantel-address: the tests meet the controller this test started.
    assert vantel_session.request("SetVar", "$NOTE", '"outer"').result().ok
    outer = pytester.runpytest_subprocess("-p", "vantel.pytest_plugin", "-p", "no:cacheprovider", "-k", "outer",
                                          "--vantel-address", vantel_controller.address)
    outer.assert_outcomes(passed=1)
