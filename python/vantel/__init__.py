"""The Python client of vantel-controller: sessions, requests and their jobs, direct calls,
notifications and questions; vantel.pytest_plugin has the pytest fixtures. See docs/python.md."""
from ._calls import Arg, Call, Values
from ._errors import (Aborted, ControllerFailed, Error, NotStarted, ProtocolError, Refused, SessionEnded,
                      Timeout)
from ._session import Job, Notification, Result, Session, connect, default_address

__all__ = ["connect", "default_address", "Session", "Job", "Result", "Notification", "Values", "Call", "Arg",
           "Error", "NotStarted", "Aborted", "Timeout", "SessionEnded", "Refused", "ProtocolError", "ControllerFailed"]
