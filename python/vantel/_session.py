"""A session with a vantel-controller: calls as unary RPCs, the session's notifications on one
stream read by a thread of its own and routed to the job they belong to."""
import collections
import os
import stat
import threading
import time
import weakref

import grpc

from . import controller_pb2 as pb
from . import controller_pb2_grpc as pb_grpc
from ._calls import Values, parse_describe
from ._errors import Aborted, Error, NotStarted, ProtocolError, Refused, SessionEnded, Timeout

RESULT, SYNC_MESSAGE, COMMAND_ABORT, SYNC_DIALOG = 0, 1, 2, 100
KEY_MESSAGE = 1  # Notification.msg of an operator key

# What one session keeps unread, per queue: past it the oldest go, counted, and the reader is
# told how many before the next one ("Dropped").
QUEUE_BOUND = 10000
# Notifications whose request has not returned yet; more than a few in flight at once is not
# a race but a handle nobody claims.
EARLY_BOUND = 1000
MAX_MESSAGE_BYTES = (8 << 20) + (64 << 10)  # the controller's largest message and some framing
MAX_TOKEN_BYTES = 1 << 20
MAX_REASON_CHARS = 256


def default_address():
    """The daemon's default socket: $XDG_RUNTIME_DIR/vantel/controller.sock, else
    /tmp/vantel-UID/controller.sock."""
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    folder = runtime + "/vantel" if runtime.startswith("/") else f"/tmp/vantel-{os.getuid()}"
    return "unix:" + folder + "/controller.sock"


def _target(address):
    """gRPC's target for unix:PATH or tcp:HOST:PORT (an IPv6 host in brackets), and whether it is TCP."""
    if address.startswith("unix:") and len(address) > 5:
        return address, False
    if address.startswith("tcp:"):
        host, sep, port = address[4:].rpartition(":")
        if sep and host and port.isdigit() and 1 <= int(port) <= 65535:
            return f"{host}:{int(port)}", True
    raise ValueError(f"{address!r} is no controller address: write unix:PATH or tcp:HOST:PORT")


def _private_folder(path):
    # Someone else's folder, or one that others may enter, could hand us their socket.
    folder = os.path.dirname(path)
    try:
        st = os.lstat(folder)
    except OSError as e:
        raise Error(f"no controller at the default address: {folder}: {e.strerror}") from None
    if not stat.S_ISDIR(st.st_mode) or st.st_uid != os.getuid() or st.st_mode & 0o077:
        raise Error(f"{folder} is not a private folder of this user")


def _read_small(path, what):
    try:
        with open(path, "rb") as f:
            data = f.read(MAX_TOKEN_BYTES + 1)
    except OSError as e:
        raise Error(f"cannot read {what} {path}: {e.strerror}") from None
    if len(data) > MAX_TOKEN_BYTES:
        raise Error(f"{path} is larger than {MAX_TOKEN_BYTES} bytes: no {what}")
    return data


def _token(path):
    text = _read_small(path, "token file").rstrip()
    try:
        token = text.decode("ascii")
    except UnicodeDecodeError:
        token = ""
    # It goes into a header: visible ASCII only.
    if not token or not all(33 <= ord(c) < 127 for c in token):
        raise Error(f"{path} holds no token (visible ASCII, no blanks)")
    return token


def showable(reason):
    """A reason from the controller made fit to show: at most 256 characters, control and
    direction-changing characters as blanks."""
    text = reason[:4 * MAX_REASON_CHARS][:MAX_REASON_CHARS]
    return "".join(" " if (not c.isprintable() and c != " ") or "\u200e" <= c <= "\u200f" or "\u202a" <= c <= "\u202e"
                   or "\u2066" <= c <= "\u2069" else c for c in text)


def _error(e):
    code = e.code() if hasattr(e, "code") else None
    details = e.details() if hasattr(e, "details") else None
    return Error(showable(details) if details else f"{code.name if code else 'error'} from the controller", code)


class _Answered:
    """What Notification and Result share: ok (the fetch or call returned 1) and the values by key."""

    __slots__ = ()

    @property
    def ok(self):
        return self.ret == 1

    def __getitem__(self, key):
        return self.values[key]


class Notification(_Answered):
    """One notification: type (lparam), type_name, handle (the low 16 bits of wparam), values
    (fetched with its type's fetch call, or the job's result call for a Result), ret (what
    that fetch returned), reason (why a job failed, when this ends one), seq, ends_job.
    An operator key has type None, type_name "OperatorKey", values {"key": code}; a run of
    notifications dropped unread is told as type_name "Dropped", values {"count": n}."""

    __slots__ = ("seq", "type", "type_name", "handle", "values", "ret", "reason", "ends_job")

    def __init__(self, type_, type_name, handle, values, ret=None, reason="", seq=0, ends_job=False):
        self.type, self.type_name, self.handle, self.values = type_, type_name, handle, values
        self.ret, self.reason, self.seq, self.ends_job = ret, reason, seq, ends_job

    def __repr__(self):
        return f"<Notification {self.type_name} handle={self.handle} values={self.values!r}>"


class Result(_Answered):
    """What a call or job returned: ret, ok (ret == 1), values (the out-values by name and by
    position; result["value"] reads one), reason (why a job failed, from the controller), and
    for a job ended by a synchronous message, message (that message's values)."""

    __slots__ = ("call", "handle", "ret", "values", "reason", "message")

    def __init__(self, call, ret, values, handle=None, reason="", message=None):
        self.call, self.ret, self.values, self.handle, self.reason, self.message = call, ret, values, handle, reason, message

    def __repr__(self):
        why = f" reason={self.reason!r}" if self.reason else ""
        return f"<Result {self.call} ret={self.ret} values={self.values!r}{why}>"


class _Inbox:
    __slots__ = ("items", "dropped")

    def __init__(self):
        self.items = collections.deque()
        self.dropped = 0

    def put(self, n):
        if len(self.items) >= QUEUE_BOUND:
            self.items.popleft()
            self.dropped += 1
        self.items.append(n)


def _ends(n):
    return n.ends_job or n.lparam in (SYNC_MESSAGE, COMMAND_ABORT)


class Job:
    """A request's job: its result, its further notifications, its abort."""

    def __init__(self, session, call, handle):
        self.session, self.call, self.handle = session, call, handle
        self.ended = False  # its last notification has come
        self._inbox = _Inbox()

    def result(self, timeout=5.0):
        """Waits for the job's result and fetches it with the request's result call. A job
        ended by a synchronous message gives ok False and its reason; an aborted job raises
        Aborted, one that does not answer in time Timeout."""
        s = self.session
        n = s._take(self._inbox, timeout, lambda n: n.msg == 0 and n.lparam in (RESULT, SYNC_MESSAGE, COMMAND_ABORT),
                    lambda: f"{self.call.name} job {self.handle}: no result within {timeout:g} s")
        if n.lparam == COMMAND_ABORT:
            raise Aborted(f"{self.call.name} job {self.handle} was aborted (CommandAbort)")
        reason = showable(n.failure)
        if n.lparam == SYNC_MESSAGE:
            message = s._fetch(n).values
            return Result(self.call.name, 0, Values((), ()), self.handle, reason or message.get("text 1", ""), message)
        fetched = s._fetch_result(self.call, n)
        return Result(self.call.name, fetched.ret, fetched.values, self.handle, reason)

    def notifications(self, timeout=5.0):
        """The job's notifications as they come (further results of a standing job, progress,
        questions), until the job ends or nothing comes within timeout seconds."""
        while True:
            try:
                n = self.session._take(self._inbox, timeout, None, None, lambda: self.ended)
            except Timeout:
                return
            if n is None:
                return
            yield self.session._fetch(n, self.call)

    def wait_for(self, type_name, timeout=5.0):
        """The job's next notification of that type (others before it are passed over)."""
        return self.session._wait_for(self._inbox, type_name, timeout, self.call, f"{self.call.name} job {self.handle}",
                                      lambda: self.ended)

    def abort(self):
        """CmdAbort: True when the controller ended the job (a CommandAbort follows)."""
        return self.session.call("CmdAbort", self.handle).ok

    def __repr__(self):
        return f"<Job {self.call.name} handle={self.handle}{' ended' if self.ended else ''}>"


class Session:
    """A session on a vantel-controller; open from connect(), closed by close() or a with block."""

    def __init__(self, address=None, token_file=None, ca=None, client="python", timeout=10.0):
        if address is None:
            address = default_address()
            _private_folder(address[5:])
        target, tcp = _target(address)
        self.address = address
        self._timeout = timeout
        self._metadata = (("authorization", "Bearer " + _token(token_file)),) if token_file else None
        options = [("grpc.max_receive_message_length", MAX_MESSAGE_BYTES),
                   ("grpc.max_send_message_length", MAX_MESSAGE_BYTES)]
        if ca:
            if not tcp:
                raise ValueError("ca is for TLS over tcp:HOST:PORT, not for a Unix socket")
            creds = grpc.ssl_channel_credentials(root_certificates=_read_small(ca, "CA certificates"))
            self._channel = grpc.secure_channel(target, creds, options)
        else:
            self._channel = grpc.insecure_channel(target, options)
        self._stub = pb_grpc.ControllerStub(self._channel)
        self._cond = threading.Condition()
        self._inbox = _Inbox()
        self._jobs = weakref.WeakValueDictionary()  # handle -> live Job
        self._result_calls = {}  # handle -> the request's call, for a result nobody holds the job of
        self._early = collections.deque()  # notifications that came before their request returned
        self._in_flight = 0
        self._end = None  # why the session is over
        self._stream = None
        self._reader = None
        self._session = ""
        self._closed = False
        try:
            described = self._rpc(self._stub.Describe, pb.DescribeRequest())
            calls, self._types = parse_describe(described)
            self.calls = dict(calls)
            self._calls = calls
            self.controller = showable(described.controller)
            opened = self._rpc(self._stub.Open, pb.OpenRequest(call_list=described.call_list, client=client))
            self._session = opened.session
            # At once: the controller ends a session whose stream does not come within its grace.
            self._stream = self._stub.Notifications(pb.SessionRequest(session=self._session), metadata=self._metadata)
            self._reader = threading.Thread(target=self._read, name="vantel notifications", daemon=True)
            self._reader.start()
            init = self.call("Init", client, "", 223)
            if not init.ok:
                raise Error(f"Init returned {init.ret}: the controller did not open the link")
        except BaseException:
            self._shut(exit_first=False)
            raise

    # -- calls ---------------------------------------------------------------------------

    def describe(self, name):
        """The call of that name (number, kind, family, args, results, inputs, signature())."""
        try:
            return self._calls[name]
        except KeyError:
            raise KeyError(f"no call {name!r} in the controller's call list") from None

    def request(self, name, *args):
        """Starts a request with its in-values and returns its Job; NotStarted when it returns 0."""
        call = self.describe(name)
        if call.kind != "request":
            raise TypeError(f"{name} is a {call.kind} call, not a request: use session.call")
        req = call.request(self._session, args)
        with self._cond:
            self._in_flight += 1
        handle = 0
        try:
            handle = self._rpc(self._stub.Call, req).ret & 0xFFFF
        finally:
            with self._cond:
                self._in_flight -= 1
                job = self._claim(call, handle) if handle else None
                if not self._in_flight:
                    while self._early:
                        self._inbox.put(self._early.popleft())
                self._cond.notify_all()
        if job is None:
            raise NotStarted(f"{name} was not started: the request returned 0")
        return job

    def call(self, name, *args):
        """A call that is not a request (direct, answer, result, notification read): its Result."""
        call = self.describe(name)
        if call.kind == "request":
            raise TypeError(f"{name} is a request: use session.request")
        return self._invoke(call, call.request(self._session, args))

    def answer(self, question, button):
        """Answers a SyncAddDialog question with a button: its position (from 0) or its caption."""
        if not isinstance(question, Notification) or question.type != SYNC_DIALOG:
            raise TypeError("answer takes a SyncAddDialog notification (a question)")
        answers = question.values["answers"]
        if isinstance(button, str):
            if button not in answers:
                raise ValueError(f"{button!r} is not an answer of the question; its answers are {answers}")
            button = answers.index(button)
        result = self.call("SyncAnswer", question.handle, question.values["message"], button)
        if not result.ok:
            raise Refused(f"the controller did not take answer {button} to question {question.values['message']} "
                          f"(SyncAnswer returned {result.ret})")
        return result

    # -- notifications -------------------------------------------------------------------

    def notifications(self, timeout=5.0):
        """Every notification no held job takes (messages, key switch, 6D mouse, operator keys,
        progress and questions of jobs not held), as they come, until none comes within timeout."""
        while True:
            try:
                n = self._take(self._inbox, timeout, None, None)
            except Timeout:
                return
            yield self._fetch(n)

    def wait_for(self, type_name, timeout=5.0):
        """The session's next notification of that type (others before it are passed over)."""
        return self._wait_for(self._inbox, type_name, timeout, None, "the session")

    # -- closing -------------------------------------------------------------------------

    def close(self):
        """Exit, then the session and its channel end. Closing twice does nothing."""
        self._shut(exit_first=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        return f"<vantel.Session {self.address} {self.controller!r}{' ended' if self._end else ''}>"

    # -- the inside ----------------------------------------------------------------------

    def _rpc(self, method, request):
        try:
            return method(request, timeout=self._timeout, metadata=self._metadata)
        except grpc.RpcError as e:
            raise _error(e) from None

    def _invoke(self, call, req):
        return Result(call.name, *self._ret_and_outs(call, req))

    def _ret_and_outs(self, call, req):
        reply = self._rpc(self._stub.Call, req)
        return reply.ret, call.outs(reply)

    def _claim(self, call, handle):
        """Under the lock: a job for a handle just returned, with what came for it early."""
        job = Job(self, call, handle)
        self._jobs[handle] = job
        self._result_calls[handle] = call
        rest = collections.deque()
        for n in self._early:
            if n.wparam & 0xFFFF == handle and not job.ended:
                self._to_job(job, n)
            else:
                rest.append(n)
        self._early = rest
        return job

    def _to_job(self, job, n):
        job._inbox.put(n)
        if _ends(n):
            job.ended = True
            self._jobs.pop(job.handle, None)

    def _read(self):
        end = "the session was closed"
        try:
            for n in self._stream:
                with self._cond:
                    self._route(n)
                    self._cond.notify_all()
            end = "the controller ended the session"
        except grpc.RpcError as e:
            if e.code() != grpc.StatusCode.CANCELLED:
                end = _error(e).args[0]
        except Exception as e:  # a reader that dies silently would leave every wait hanging
            end = f"the notification stream failed: {e}"
        with self._cond:
            if self._end is None:
                self._end = end
            self._cond.notify_all()

    def _route(self, n):
        if n.msg == 0:
            job = self._jobs.get(n.wparam & 0xFFFF)
            if job is not None:
                self._to_job(job, n)
                return
            if self._in_flight:
                self._early.append(n)
                if len(self._early) > EARLY_BOUND:
                    self._inbox.put(self._early.popleft())
                return
        self._inbox.put(n)

    def _take(self, inbox, timeout, match, late, ended=None):
        """Under no lock: the first notification of the inbox that matches (any, when match is
        None), removed; a pending drop count first, as a Notification of its own. None when
        ended() says nothing more will come."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                if match is None and inbox.dropped:
                    count, inbox.dropped = inbox.dropped, 0
                    return _Dropped(count)
                for i, n in enumerate(inbox.items):
                    if match is None or match(n):
                        del inbox.items[i]
                        return n
                if ended is not None and ended():
                    return None
                if self._end is not None:
                    raise SessionEnded(self._end)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Timeout(late() if late else f"nothing came within {timeout:g} s")
                self._cond.wait(left)

    def _wait_for(self, inbox, type_name, timeout, call, who, ended=None):
        deadline = time.monotonic() + timeout
        while True:
            left = max(0.0, deadline - time.monotonic())
            try:
                n = self._take(inbox, left, None, None, ended)
            except Timeout:
                raise Timeout(f"no {type_name} for {who} within {timeout:g} s") from None
            if n is None:
                raise Error(f"{who} ended without a {type_name}")
            note = self._fetch(n, call)
            if note.type_name == type_name:
                return note

    def _fetch(self, n, call=None):
        """A Notification with its values, fetched as its type says."""
        if isinstance(n, _Dropped):
            return Notification(None, "Dropped", None, Values(("count",), (n.count,)))
        if n.msg == KEY_MESSAGE:
            return Notification(None, "OperatorKey", None, Values(("key",), (n.wparam,)), seq=n.seq)
        handle = n.wparam & 0xFFFF
        if n.lparam == RESULT:
            call = call or self._result_calls.get(handle)
            if call is not None:
                return self._fetch_result(call, n)
        name, fetch = self._types.get(n.lparam, (f"Type{n.lparam}", None))
        ret, values = None, Values((), ())
        if fetch:
            fetcher = self._calls[fetch]
            ret, values = self._ret_and_outs(fetcher, fetcher.request(self._session, (handle,)))
        return Notification(n.lparam, name, handle, values, ret, showable(n.failure), n.seq, n.ends_job)

    def _fetch_result(self, call, n):
        handle = n.wparam & 0xFFFF
        if not call.results:
            raise Error(f"{call.name} has no result call to fetch its result with")
        fetcher = self._calls[call.results[0]]
        ret, values = self._ret_and_outs(fetcher, fetcher.request(self._session, (handle,)))
        name = self._types.get(RESULT, ("Result", None))[0]
        return Notification(RESULT, name, handle, values, ret, showable(n.failure), n.seq, n.ends_job)

    def _shut(self, exit_first):
        if self._closed:
            return
        self._closed = True
        if exit_first and self._end is None:
            try:
                self.call("Exit")
            except Error:
                pass  # the session ends whatever Exit said
        with self._cond:
            if self._end is None:
                self._end = "the session was closed"
            self._cond.notify_all()
        if self._session:
            try:
                self._stub.Close(pb.SessionRequest(session=self._session), timeout=2.0, metadata=self._metadata)
            except grpc.RpcError:
                pass
        if self._stream is not None:
            self._stream.cancel()
        if self._reader is not None and self._reader is not threading.current_thread():
            self._reader.join(10)
        self._channel.close()


class _Dropped:
    __slots__ = ("count",)

    def __init__(self, count):
        self.count = count


def connect(address=None, token_file=None, ca=None, client="python", timeout=10.0):
    """A session on the controller at address (unix:PATH or tcp:HOST:PORT; default: the
    daemon's own socket). token_file: sent as "authorization: Bearer TOKEN"; ca: CA
    certificates for TLS over TCP; timeout: each call's deadline in seconds."""
    return Session(address, token_file, ca, client, timeout)
