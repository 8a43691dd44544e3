"""The exceptions of the client: every one a vantel.Error."""


class Error(Exception):
    """A call or a session failed; the message is the controller's words where it gave any.

    code is the gRPC status code (grpc.StatusCode) when the failure came from the wire.
    """

    def __init__(self, message, code=None):
        super().__init__(message)
        self.code = code


class NotStarted(Error):
    """A request returned 0: the controller did not start the job."""


class Aborted(Error):
    """The job ended with CommandAbort instead of a result."""


class Timeout(Error, TimeoutError):
    """What was waited for did not come in time."""


class SessionEnded(Error):
    """The session is over: closed, or ended by the controller (the reason says why)."""


class Refused(Error):
    """A call the client relies on returned 0 (an answer the controller did not take)."""


class ProtocolError(Error):
    """The controller sent something this client does not take."""


class ControllerFailed(Error):
    """A vantel-controller started for a test did not come up or did not end cleanly."""
