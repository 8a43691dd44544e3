"""A first test: set the program override and read it back.

    PYTHONPATH=build/default/python VANTEL_CONTROLLER=build/default/src/vantel-controller \
        /usr/bin/python3 -m pytest -p vantel.pytest_plugin examples/python
"""


def test_override(vantel_session):
    assert vantel_session.request("SetVar", "$OV_PRO", "30").result().ok
    assert vantel_session.request("ShowVar", "$OV_PRO", "").result()["value"] == "30"
