"""Answering a question: SORT_PARTS asks which part lies in the gripper and waits; the
question comes on the job that started the program."""


def test_sort_parts_asks(vantel_session):
    run = vantel_session.request("Run", "SORT_PARTS", "")
    assert run.result().ok

    question = run.wait_for("SyncAddDialog", timeout=10)
    assert question["text 1"] == "Which part lies in the gripper?"
    vantel_session.answer(question, "None")  # "None" ends the program

    while True:
        progress = run.wait_for("ProgressInfo", timeout=10)
        if progress["percent"] == 100:
            break
    assert progress["text"] == "END (None)"
    assert vantel_session.request("ShowVar", "$PRO_STATE", "").result()["value"] == "#P_END"
