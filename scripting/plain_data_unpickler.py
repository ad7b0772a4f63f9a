# Reads pickles of plain data only (run by Python.cpp in a namespace of its own for every file it
# reads; loads is the entry). Unpickling ordinarily imports and calls whatever the data names, so a
# file could run any code; here the only names the data may use are the two that Python 3 itself
# writes for a byte string in protocol 2, each accepting only the arguments Python writes, and the
# value must consist of tuples, lists, dictionaries, sets, frozensets, None, numbers, booleans,
# text, byte strings and byte arrays (data a file may carry beyond what its reader looks at). Sets
# and byte arrays have opcodes of their own in the newer protocols and read without naming
# anything; written as the older protocols write them they name their class, and stay refused.
# Byte strings of files written by older versions stay bytes ("encoding"), so names read back
# exactly.
#
# Reading a dictionary key or a set element hashes it, and hashing a tuple hashes every tuple
# inside it, recursively with no depth guard and once for every path to a shared one: a key nested
# deep enough overflows the stack, and one built of shared halves would take longer than anyone
# waits. An integer is hashed digit by digit each time it is used, so one huge integer that the
# file names again and again as a key costs its size every time. So the unpickler is the
# interpreter's own Python one, whose steps can be watched, and each key and element is measured
# before it is hashed: tuples nested more deeply than any real file nests them, or more hashing in
# one file than any real file needs (a step per tuple element, per 30 bits of an integer, per four
# characters of text the first time it is hashed), refuse the file. So do more keys of one hash in
# one container than any real file gives it: each new one is compared with all before it.
import _codecs
import io
import pickle
import re
import struct

def _latin1_bytes(text, encoding):
    if type(text) is not str or encoding != 'latin1':
        raise pickle.UnpicklingError('refused: a byte string not written as Python writes one')
    return _codecs.encode(text, 'latin1')

def _empty_bytes(*arguments):
    if arguments:
        raise pickle.UnpicklingError('refused: a byte string not written as Python writes one')
    return b''

_GLOBALS = {
    ('_codecs', 'encode'): _latin1_bytes,
    ('__builtin__', 'bytes'): _empty_bytes,
    ('builtins', 'bytes'): _empty_bytes,
}
_DATA_TYPES = (int, bool, float, str, bytes, bytearray, type(None))
_CONTAINER_TYPES = (tuple, list, dict, set, frozenset)

_KEY_NESTING = 100
_HASHING_BUDGET = 1000000
_SHARED_HASH = 64

class _Unpickler(pickle._Unpickler):
    dispatch = dict(pickle._Unpickler.dispatch)

    def __init__(self, file, **options):
        super().__init__(file, **options)
        # id -> (the tuple, or the text, byte string or frozenset whose hash is now made, kept
        # alive so that its id stays its own; nesting; steps of hashing it again)
        self._measured = {}
        self._budget = _HASHING_BUDGET
        # (id of a container, a hash) -> [the container, distinct keys of that hash it received]
        self._shared = {}

    def find_class(self, module, name):
        try:
            return _GLOBALS[(module, name)]
        except KeyError:
            raise pickle.UnpicklingError('refused: the data names %s.%s' % (module, name)) from None

    def _measure(self, keys):
        # Walked from the top, so that a key nested too deep is refused as soon as the walk is
        # that deep, however much deeper it goes.
        measured = self._measured
        for key in keys:
            if type(key) is not tuple:
                self._charge(*self._leaf_cost(key))
                continue
            pending = [(key, 1, False)]
            while pending:
                item, depth, inside_done = pending.pop()
                known = measured.get(id(item))
                if (known[1] if known else 1) + depth - 1 > _KEY_NESTING:
                    raise pickle.UnpicklingError(
                        'refused: a key or set element nests tuples more than %d deep' % _KEY_NESTING)
                if known:
                    continue
                if not inside_done:
                    pending.append((item, depth, True))
                    pending.extend((inner, depth + 1, False) for inner in item if type(inner) is tuple)
                    continue
                nesting, hashed, first = 1, 1, 0
                for inner in item:
                    if type(inner) is tuple:
                        nesting = max(nesting, measured[id(inner)][1] + 1)
                        hashed += measured[id(inner)][2]
                    else:
                        once, each = self._leaf_cost(inner)
                        first += once
                        hashed += each
                measured[id(item)] = (item, nesting, min(hashed, _HASHING_BUDGET + 1))
                self._charge(first, 0)
            self._charge(0, measured[id(key)][2])

    def _leaf_cost(self, item):
        # (steps of the first hashing only, steps of every hashing) of a key or element that is no
        # tuple. An integer is hashed digit by digit every time; text, byte strings and frozensets
        # keep their hash once it is made.
        kind = type(item)
        if kind is int:
            return 0, 1 + item.bit_length() // 30
        if kind is str or kind is bytes or kind is frozenset:
            if id(item) in self._measured:
                return 0, 1
            self._measured[id(item)] = (item, 0, 1)
            return (len(item) if kind is frozenset else len(item) // 4), 1
        return 0, 1

    def _charge(self, first, each):
        self._budget -= first + each
        if self._budget < 0:
            raise pickle.UnpicklingError(
                'refused: hashing the keys and set elements would take more than %d steps' % _HASHING_BUDGET)

    def _spread(self, target, keys):
        # A dictionary or set compares a key with those of equal hash one by one, so keys that
        # share a hash (integers a multiple of 2**61 - 1 apart do) cost the square of their
        # number: the distinct keys of one hash that one container receives are counted. A
        # container made by the opcode itself has no keys yet.
        shared = self._shared
        lookup = type(target) is dict or type(target) is set
        # Keys given again in one opcode are no new keys either; finding them here costs no more
        # than in the container, as the count stops long chains.
        given = set()
        for key in keys:
            if key in given or (lookup and key in target):
                continue
            given.add(key)
            slot = (id(target), hash(key))
            entry = shared.get(slot)
            if entry is None:
                # The container is kept, so that its id stays its own.
                shared[slot] = [target, 1]
            else:
                entry[1] += 1
                if entry[1] > _SHARED_HASH:
                    raise pickle.UnpicklingError(
                        'refused: more than %d keys or set elements of one container share a hash' % _SHARED_HASH)

    def _load_setitem(self):
        self._measure(self.stack[-2:-1])
        self._spread(self.stack[-3], self.stack[-2:-1])
        pickle._Unpickler.load_setitem(self)

    def _load_setitems(self):
        self._measure(self.stack[0::2])
        self._spread(self.metastack[-1][-1], self.stack[0::2])
        pickle._Unpickler.load_setitems(self)

    def _load_dict(self):
        self._measure(self.stack[0::2])
        self._spread(object(), self.stack[0::2])
        pickle._Unpickler.load_dict(self)

    def _load_additems(self):
        self._measure(self.stack)
        self._spread(self.metastack[-1][-1], self.stack)
        pickle._Unpickler.load_additems(self)

    def _load_frozenset(self):
        self._measure(self.stack)
        self._spread(object(), self.stack)
        pickle._Unpickler.load_frozenset(self)

    dispatch[pickle.SETITEM[0]] = _load_setitem
    dispatch[pickle.SETITEMS[0]] = _load_setitems
    dispatch[pickle.DICT[0]] = _load_dict
    dispatch[pickle.ADDITEMS[0]] = _load_additems
    dispatch[pickle.FROZENSET[0]] = _load_frozenset

# What the Python reader's steps raise on damaged data (a stack emptied, a short read, an
# unknown opcode): reported as the reader written in C reports damage.
_DAMAGE = (IndexError, KeyError, TypeError, ValueError, AttributeError, struct.error)

# Opcodes that take no argument or one of a fixed width, and build plain values without hashing
# anything: marks, pops, numbers, None and booleans, tuples, lists, empty dictionaries and sets,
# and the memo, whose indexes stay below 2**22 (the reader written in C sizes its memo by the
# largest index stored), then frames, which only group the opcodes. Each opcode starts one
# alternative only, so the run is matched without backtracking (and without keeping its steps).
_FIXED_RUN = re.compile(
    rb'(?:[()012N\x88\x89t\x85\x86\x87\]ael}\x8f\x94]|[Khq\x80].|M..|[Jj]....|r..[\x00-\x3f]\x00'
    rb'|[G\x95]........)*+', re.DOTALL)
# Opcodes followed by a length of this many bytes and then that many bytes: text, byte strings,
# byte arrays and long integers.
_SIZED = {0x8c: 1, 0x58: 4, 0x8d: 8, 0x43: 1, 0x42: 4, 0x8e: 8, 0x55: 1, 0x54: 4, 0x8a: 1, 0x8b: 4, 0x96: 8}

def _only_plain_opcodes(data):
    # Whether the opcodes up to the first STOP are all of the two kinds above. Such data names
    # nothing, hashes nothing and builds nothing but plain values, so the interpreter's own reader,
    # written in C and many times faster, can read it; any other data is read step by step.
    end = len(data)
    at = 0
    while True:
        at = _FIXED_RUN.match(data, at).end()
        if at >= end:
            return False
        opcode = data[at]
        if opcode == 0x2e:
            return True
        width = _SIZED.get(opcode)
        if width is None or at + 1 + width > end:
            return False
        at += 1 + width + int.from_bytes(data[at + 1:at + 1 + width], 'little')

class _PlainUnpickler(pickle.Unpickler):
    def find_class(self, module, name):
        raise pickle.UnpicklingError('refused: the data names %s.%s' % (module, name))

def loads(data):
    plain = _only_plain_opcodes(data)
    try:
        if plain:
            value = _PlainUnpickler(io.BytesIO(data), encoding='bytes').load()
        else:
            value = _Unpickler(io.BytesIO(data), encoding='bytes').load()
    except _DAMAGE as error:
        raise pickle.UnpicklingError('damaged data (%s: %s)' % (type(error).__name__, error)) from None
    if not isinstance(value, tuple):
        raise TypeError('the pickled value is a %s, not a tuple' % type(value).__name__)
    if plain:
        return value
    seen = set()
    pending = [value]
    while pending:
        item = pending.pop()
        if type(item) in _CONTAINER_TYPES:
            # A container shared through the memo is looked at once; a list or a dictionary may
            # even hold itself.
            if id(item) not in seen:
                seen.add(id(item))
                if type(item) is dict:
                    pending.extend(item.keys())
                    pending.extend(item.values())
                else:
                    pending.extend(item)
        elif type(item) not in _DATA_TYPES:
            raise pickle.UnpicklingError('refused: the data holds a %s' % type(item).__name__)
    return value
