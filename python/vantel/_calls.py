"""The call list as the controller describes it, and the conversion of Python values to and
from the wire's Values. Converters are built once per call at connect, not per call made."""
from collections import namedtuple

from . import controller_pb2 as pb
from ._errors import ProtocolError

# What a described call list may hold; a controller past these is not believed.
MAX_CALLS = 4096
MAX_ARGS = 64
MAX_NAME = 128
MAX_NOTIFICATION_TYPES = 256
KINDS = ("request", "result", "notification read", "answer", "direct")

# Init's values that say where the client's notifications go: the client's own business.
CLIENT_SIDE = {"message": 1, "window": 0, "key message": 2}

Arg = namedtuple("Arg", "name type out client_side")

_NUMBERS = {
    "i16": (-(1 << 15), (1 << 15) - 1),
    "i32": (-(1 << 31), (1 << 31) - 1),
    "enum": (-(1 << 31), (1 << 31) - 1),
    "u32": (0, (1 << 32) - 1),
    "window": (0, (1 << 63) - 1),
    "time": (0, (1 << 63) - 1),
}
_PYTHON_TYPE = {"text": "str", "texts": "list of str", "bools": "list of bool", "bytes": "bytes", "dwords": "list of int"}


def _is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


def _putter(type_):
    """A function (value, where) -> Value for an in-value of this type; where names the argument."""
    if type_ in _NUMBERS:
        lo, hi = _NUMBERS[type_]

        def put(v, where):
            if not _is_int(v):
                raise TypeError(f"{where} must be int, not {type(v).__name__}")
            if not lo <= v <= hi:
                raise ValueError(f"{where} is {v}, outside {type_}'s range {lo}..{hi}")
            return pb.Value(number=v)
        return put
    if type_ == "text":
        def put(v, where):
            if not isinstance(v, str):
                raise TypeError(f"{where} must be str, not {type(v).__name__}")
            try:
                return pb.Value(text=v)
            except (UnicodeError, ValueError) as e:
                raise ValueError(f"{where} is no valid text: {e}") from None
        return put

    def each(v, where, check, what):
        if isinstance(v, (str, bytes)) or not isinstance(v, (list, tuple)):
            raise TypeError(f"{where} must be a list of {what}, not {type(v).__name__}")
        for i, item in enumerate(v):
            if not check(item):
                raise TypeError(f"{where}[{i}] must be {what}, not {type(item).__name__}")
        return v

    if type_ == "texts":
        return lambda v, where: pb.Value(strings=pb.StringList(items=each(v, where, lambda s: isinstance(s, str), "str")))
    if type_ == "bools":
        return lambda v, where: pb.Value(bools=pb.BoolList(items=each(v, where, lambda b: isinstance(b, bool), "bool")))
    if type_ == "dwords":
        def put(v, where):
            each(v, where, _is_int, "int")
            for i, n in enumerate(v):
                if not 0 <= n <= 0xFFFFFFFF:
                    raise ValueError(f"{where}[{i}] is {n}, outside 0..4294967295")
            return pb.Value(dwords=pb.NumberList(items=v))
        return put
    if type_ == "bytes":
        def put(v, where):
            if not isinstance(v, (bytes, bytearray, memoryview)):
                raise TypeError(f"{where} must be bytes, not {type(v).__name__}")
            return pb.Value(octets=bytes(v))
        return put
    raise ProtocolError(f"the controller describes an argument of unknown type {type_!r}")


def _taker(type_):
    """A function Value -> Python value for an out-value of this type, and its empty value."""
    if type_ in _NUMBERS:
        lo, hi = _NUMBERS[type_]

        def take(v):
            if v.WhichOneof("kind") != "number" or not lo <= v.number <= hi:
                raise ProtocolError(f"the controller sent {_kind(v)} for a {type_}")
            return v.number
        return take, 0
    field, empty = {"text": ("text", ""), "texts": ("strings", []), "bools": ("bools", []),
                    "bytes": ("octets", b""), "dwords": ("dwords", [])}[type_]
    listed = field in ("strings", "bools", "dwords")

    def take(v):
        if v.WhichOneof("kind") != field:
            raise ProtocolError(f"the controller sent {_kind(v)} for a {type_} value")
        got = getattr(v, field)
        return list(got.items) if listed else got
    return take, empty


def _kind(v):
    return v.WhichOneof("kind") or "an empty value"


class Values:
    """Out-values by name (as the call list names them) and by position; iterating gives the
    values in order, keys() their names."""

    __slots__ = ("_names", "_values")

    def __init__(self, names, values):
        self._names = names
        self._values = tuple(values)

    def __getitem__(self, key):
        if isinstance(key, (int, slice)):
            return self._values[key]
        try:
            return self._values[self._names.index(key)]
        except ValueError:
            raise KeyError(f"{key!r}: the values are {', '.join(map(repr, self._names)) or 'none'}") from None

    def get(self, key, default=None):
        return self[key] if key in self._names else default

    def keys(self):
        return list(self._names)

    def items(self):
        return list(zip(self._names, self._values))

    def __contains__(self, name):
        return name in self._names

    def __iter__(self):
        return iter(self._values)

    def __len__(self):
        return len(self._values)

    def __eq__(self, other):
        if isinstance(other, Values):
            return self.items() == other.items()
        if isinstance(other, dict):
            return dict(self.items()) == other
        return NotImplemented

    def __repr__(self):
        return "Values(" + ", ".join(f"{n!r}: {v!r}" for n, v in self.items()) + ")"


class Call:
    """One call of the list: its number, name, kind, family, arguments and result call(s).
    inputs are the arguments a caller gives: the in-values that are not the client's own."""

    def __init__(self, desc):
        self.number = desc.number
        self.name = desc.name
        self.kind = desc.kind
        self.family = desc.family
        self.args = tuple(Arg(a.name, a.type, a.out, a.client_side) for a in desc.args)
        self.results = tuple(desc.results)
        self.inputs = tuple(a.name for a in self.args if not a.out and not a.client_side)
        # A slot is either filled from the caller's values or fixed: out-values travel empty.
        self._template = []
        self._put = []
        for i, a in enumerate(self.args):
            if a.out:
                self._template.append(pb.Value())
            elif a.client_side:
                self._template.append(pb.Value(number=CLIENT_SIDE.get(a.name, 0)))
            else:
                self._template.append(None)
                self._put.append((i, _putter(a.type), f"{self.name}: argument {a.name!r}"))
        takers = [_taker(a.type) for a in self.args if a.out]
        self._take = tuple(t for t, _ in takers)
        self._empty = tuple(e for _, e in takers)
        self.outputs = tuple(a.name for a in self.args if a.out)

    def signature(self):
        ins = ", ".join(f"{a.name}: {a.type}" for a in self.args if not a.out and not a.client_side)
        outs = ", ".join(f"{a.name}: {a.type}" for a in self.args if a.out)
        return f"{self.name}({ins})" + (f" -> {outs}" if outs else "")

    def request(self, session, values):
        if len(values) != len(self._put):
            names = ", ".join(self.inputs) or "none"
            raise TypeError(f"{self.name} takes {len(self._put)} argument(s) ({names}), not {len(values)}")
        args = list(self._template)
        for (slot, put, where), v in zip(self._put, values):
            args[slot] = put(v, where)
        return pb.CallRequest(session=session, call=self.number, args=args)

    def outs(self, reply):
        if not reply.outs:
            return Values(self.outputs, self._empty)
        if len(reply.outs) != len(self._take):
            raise ProtocolError(f"the controller answered {self.name} with {len(reply.outs)} out-values, not {len(self._take)}")
        return Values(self.outputs, [take(v) for take, v in zip(self._take, reply.outs)])

    def __repr__(self):
        return f"<{self.kind} {self.signature()}>"


def _name(text, what):
    if not text or len(text) > MAX_NAME or not text.isprintable():
        raise ProtocolError(f"the controller describes {what} with a name this client does not take: {text[:MAX_NAME]!r}")
    return text


def parse_describe(reply):
    """(calls by name, notification types {type: (name, fetch call name)}) from a DescribeReply,
    refused in words when it is not a call list this client can speak."""
    if len(reply.calls) > MAX_CALLS or len(reply.notifications) > MAX_NOTIFICATION_TYPES:
        raise ProtocolError(f"the controller describes {len(reply.calls)} calls and {len(reply.notifications)} notification types, more than this client takes")
    calls = {}
    for i, desc in enumerate(reply.calls):
        name = _name(desc.name, f"call {i}")
        if desc.number != i or name in calls or desc.kind not in KINDS or len(desc.args) > MAX_ARGS:
            raise ProtocolError(f"the controller's description of call {i} ({name}) does not hold together")
        for a in desc.args:
            _name(a.name, f"an argument of {name}")
        calls[name] = Call(desc)
    for call in calls.values():
        for r in call.results:
            if r not in calls or calls[r].kind != "result":
                raise ProtocolError(f"{call.name}'s result call {r[:MAX_NAME]!r} is no result call of the list")
    types = {}
    for note in reply.notifications:
        name = _name(note.name, f"notification type {note.type}")
        if note.fetch and note.fetch not in calls:
            raise ProtocolError(f"notification type {name} is fetched by {note.fetch[:MAX_NAME]!r}, no call of the list")
        types[note.type] = (name, note.fetch or None)
    return calls, types
