"""Watching a variable: SetInfo is a standing job that answers with the value now, then once
for every change, until it is aborted."""


def test_watch_override(vantel_controller, vantel_session):
    watch = vantel_session.request("SetInfo", "$OV_PRO", "")
    assert watch.result()["value"] == "100"

    # Another client changes it; the watch hears each change.
    with vantel_controller.connect(client="operator") as operator:
        for value in ("75", "50"):
            assert operator.request("SetVar", "$OV_PRO", value).result().ok

    assert [watch.wait_for("Result")["value"] for _ in range(2)] == ["75", "50"]
    assert watch.abort()
    assert [n.type_name for n in watch.notifications()] == ["CommandAbort"]
