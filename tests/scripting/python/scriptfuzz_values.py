"""Values, introspection and verdicts of the hostile-call runs (see scriptfuzz)."""
import os
import re
import time
import types
from collections import namedtuple

CHILD_VARIABLE = "TOLVA_FUZZ_CHILD"
CASES_VARIABLE = "TOLVA_FUZZ_CASES"
SEED_VARIABLE = "TOLVA_FUZZ_SEED"
_run_seed = None


def run_seed():
    """This run's seed: TOLVA_FUZZ_SEED's, to replay a run, or one from the clock. Set in the
    environment, so that the children of the run (and a game's second engine) draw the same."""
    global _run_seed
    if _run_seed is None:
        text = os.environ.get(SEED_VARIABLE, "").strip()
        _run_seed = int(text) if text else time.time_ns() // 1000000 % 1000000000
        os.environ[SEED_VARIABLE] = str(_run_seed)
    return _run_seed

Family = namedtuple("Family", "cls make label gone")
Family.__new__.__defaults__ = (None, False)

# A C++ exception the binding library could not translate at all (not a std::exception).
FOREIGN_ERROR = re.compile(r"unidentifiable C\+\+ exception")


def sanitized():
    """Whether this engine runs under AddressSanitizer (the slower build)."""
    try:
        with open("/proc/self/maps") as maps:
            return "libasan" in maps.read()
    except OSError:
        return False


# --- values ---------------------------------------------------------------------------------------

NAN, INF = float("nan"), float("inf")


def generic_hostiles(extra_strings=()):
    """(label, factory) of values any parameter may get."""
    values = [
        ("None", lambda: None),
        ("object", object),
        ("list", list),
        ("dict", dict),
        ("bytes", lambda: b"\xff\x00"),
        ("true", lambda: True),
        ("0", lambda: 0),
        ("-1", lambda: -1),
        ("2**31", lambda: 2 ** 31),
        ("2**32", lambda: 2 ** 32),
        ("2**63", lambda: 2 ** 63),
        ("2**200", lambda: 2 ** 200),
        ("nan", lambda: NAN),
        ("inf", lambda: INF),
        ("-inf", lambda: -INF),
        ("1e30", lambda: 1e30),
        ("-1e30", lambda: -1e30),
        # Inside every bound, yet combined (through a hierarchy, a length, a move) they reach
        # sizes the libraries cannot take.
        ("1e7", lambda: 1e7),
        ("2e8", lambda: 2e8),
        ("3e9", lambda: 3e9),
        ("1e15", lambda: 1e15),
        ("1e-30", lambda: 1e-30),
        ("1e-40", lambda: 1e-40),
        ("-0.0", lambda: -0.0),
        ("''", lambda: ""),
        ("'.'", lambda: "."),
        ("'..'", lambda: ".."),
        ("'/'", lambda: "/"),
        ("'\\0'", lambda: "\0"),
        ("'a\\0b'", lambda: "a\0b"),
        ("64KiB", lambda: "x" * 65536),
        ("'\\udcff'", lambda: "\udcff"),
    ]
    values += [("'%s'" % text, (lambda text=text: text)) for text in extra_strings]
    return values


# What each builtin parameter kind always gets; the other hostile values are sampled.
INBOUND = ["1e7", "2e8", "3e9", "1e15", "1e-30", "1e-40", "-0.0"]
FLOATS = ["0", "-1", "nan", "inf", "-inf", "1e30"] + INBOUND
INTS = ["0", "-1", "2**31", "2**32", "2**63"]
STRINGS = ["''", "'.'", "'..'", "'/'", "'a\\0b'", "64KiB"]


def value_hostiles(values_module):
    """Type name -> (label, factory) of hostile values of the outside libraries' value types."""
    if values_module is None:
        return {}
    table = {}
    numbers = [("nan", NAN), ("-inf", -INF), ("1e30", 1e30), ("0", 0.0)] + [(text, float(text)) for text in INBOUND]

    def add(name, make):
        cls = getattr(values_module, name, None)
        if cls is not None:
            table[name] = [(name + "(" + label + ")", (lambda v=v, cls=cls: make(cls, v))) for label, v in numbers]
    add("Vector2", lambda cls, v: cls(v, 1))
    add("Vector3", lambda cls, v: cls(v, 1, 1))
    add("Vector4", lambda cls, v: cls(v, 1, 1, 1))
    add("Quaternion", lambda cls, v: cls(v, v, v, v))
    add("ColourValue", lambda cls, v: cls(v, 0.5, 0.5, 1))
    add("Degree", lambda cls, v: cls(v))
    add("Radian", lambda cls, v: cls(v))
    for name in ("Vector3",):
        cls = getattr(values_module, name, None)
        if cls is not None:
            table[name] += [("Vector3(inf,inf,inf)", lambda cls=cls: cls(INF, INF, INF)),
                            ("Vector3(nan,nan,nan)", lambda cls=cls: cls(NAN, NAN, NAN))]
    return table


def good_value(kind, families, values_module):
    """A factory of an ordinary value of a parameter kind (a builtin kind's name or a class), or None."""
    simple = {"float": lambda: 1.5, "int": lambda: 1, "bool": lambda: True, "str": lambda: "name",
              "object": lambda: None}
    if isinstance(kind, str):
        return simple.get(kind)
    defaults = {"Vector2": (1, 2), "Vector3": (1, 2, 3), "Vector4": (1, 2, 3, 4), "Quaternion": (),
                "ColourValue": (0.5, 0.5, 0.5, 1), "Degree": (30,), "Radian": (0.5,)}
    if values_module is not None and getattr(values_module, kind.__name__, None) is kind \
            and kind.__name__ in defaults:
        return lambda: kind(*defaults[kind.__name__])
    if is_enum(kind):
        first = sorted(kind.values.items())[0][1]
        return lambda: first
    for family in families:
        if not family.gone and issubclass(family.cls, kind):
            return family.make
    return None


def is_enum(cls):
    return isinstance(cls, type) and issubclass(cls, int) and hasattr(cls, "values") and hasattr(cls, "names")


def enum_hostiles(cls):
    known = set(int(v) for v in cls.values)
    labels = [v for v in (-1, max(known) + 1, 99, 2 ** 31 - 1) if v not in known]
    return [("%s(%d)" % (cls.__name__, v), (lambda v=v: cls(v))) for v in labels]


# --- introspection --------------------------------------------------------------------------------

class _Probe:
    """An argument no bound callable takes: a call with a dozen of them only lists the signatures."""


def signatures(function):
    """Parameter type names of each overload, from the C++ signatures the binding library lists when
    no overload matches (the modules carry no documentation)."""
    try:
        function(*[_Probe() for _ in range(12)])
    except Exception as error:
        text = str(error)
    else:
        return []
    if "did not match C++ signature:" not in text:
        return []
    found = []
    for line in text.split("did not match C++ signature:", 1)[1].strip().splitlines():
        line = line.strip()
        open_at = line.find("(")
        if open_at < 0 or not line.endswith(")"):
            continue
        params = [param for param in split_parameters(line[open_at + 1:-1]) if param != "void"]
        if "..." in params:
            continue
        found.append([cpp_kind(param) for param in params])
    return found


def split_parameters(text):
    params, depth, current = [], 0, ""
    for char in text:
        if char in "<(":
            depth += 1
        elif char in ">)":
            depth -= 1
        if char == "," and depth == 0:
            params.append(current.strip())
            current = ""
        else:
            current += char
    if current.strip():
        params.append(current.strip())
    return params


INT_TYPES = {"int", "unsigned int", "long", "unsigned long", "short", "unsigned short", "char", "unsigned char",
             "signed char", "long long", "unsigned long long", "std::size_t", "unsigned", "int32_t", "std::int32_t",
             "uint32_t", "std::uint32_t", "int64_t", "uint64_t"}


def cpp_kind(param):
    """(kind, has default): kind is float, int, bool, str, object or a C++ class path ("Ogre::Vector3")."""
    default = "=" in param
    param = param.split("=", 1)[0].strip()
    param = re.sub(r"Ogre::Vector<(\d), ?float>", r"Ogre::Vector\1", param)
    param = param.replace("{lvalue}", "").replace("const", " ").replace("&", " ").strip()
    back = re.match(r"boost::python::back_reference<(.*)>$", param)
    if back:
        param = back.group(1)
    param = param.replace("*", " ").strip()
    # A trailing parameter name ("unsigned int width").
    words = param.split()
    for kind, names in (("float", {"float", "double"}), ("bool", {"bool"})):
        if words and (" ".join(words) in names or " ".join(words[:-1]) in names):
            return kind, default
    if words and (" ".join(words) in INT_TYPES or " ".join(words[:-1]) in INT_TYPES):
        return "int", default
    if "basic_string" in param or param.startswith("char"):
        return "str", default
    if "_object" in param or "boost::python::api::object" in param or "boost::python::" in param:
        return "object", default
    return words[0] if words else "object", default


# C++ classes bound under another name: wrappers of script-derived classes, and the engine's
# handles of outside objects.
CPP_ALIASES = {"boost::signals2::connection": "Connection", "tolva::values::WindowHandle": "Window"}


def python_names(cpp_path):
    """Python class names a C++ class path may be bound under."""
    if cpp_path in CPP_ALIASES:
        return [CPP_ALIASES[cpp_path]]
    if cpp_path.endswith("Wrap"):
        cpp_path = cpp_path[:-len("Wrap")]
    parts = [p for p in cpp_path.split("<")[0].split("::") if p and p not in ("tolva", "Ogre", "OIS", "CEGUI", "ode",
                                                                               "al", "bindings", "std")]
    if not parts:
        return []
    return ["".join(parts), "_".join(parts), parts[-1]]


def module_classes(modules):
    """(qualified name, class) of every class of the modules and their sub-modules, in order."""
    seen, result = set(), []

    def visit(module, prefix):
        for name, value in vars(module).items():
            if name.startswith("__"):
                continue
            if isinstance(value, types.ModuleType) and value.__name__.startswith(module.__name__ + "."):
                visit(value, prefix + name + ".")
            elif isinstance(value, type) and value not in seen:
                seen.add(value)
                result.append((prefix + name, value))
    for module in modules:
        visit(module, module.__name__ + ".")
    return result


def module_functions(modules):
    result = []

    def visit(module):
        for name, value in vars(module).items():
            if isinstance(value, types.ModuleType) and value.__name__.startswith(module.__name__ + "."):
                visit(value)
            elif callable(value) and not isinstance(value, type) and not name.startswith("__"):
                result.append((module.__name__ + "." + name, value))
    for module in modules:
        visit(module)
    return result


IGNORED_MEMBERS = {"__module__", "__doc__", "__dict__", "__weakref__", "__instance_size__", "__safe_for_unpickling__",
                   "__reduce__", "__getinitargs__", "__getstate__", "__setstate__", "__getstate_manages_dict__",
                   "names", "values", "name", "__slots__", "__new__", "__hash__"}


def own_members(cls):
    """Callable and property members a class's binding defines itself."""
    members = []
    for name, value in vars(cls).items():
        if name in IGNORED_MEMBERS:
            continue
        if isinstance(value, property) or callable(value) or isinstance(value, staticmethod):
            members.append(name)
    return members


def bound_bases(cls, bound):
    return [base for base in cls.__mro__ if base in bound]



# --- verdicts -------------------------------------------------------------------------------------

def describe(error):
    return "%s: %s" % (type(error).__name__, " ".join(str(error).split())[:200])



def judge(error):
    if isinstance(error, (SystemError, MemoryError, SystemExit, KeyboardInterrupt)) \
            or not isinstance(error, Exception):
        return describe(error)
    if isinstance(error, RuntimeError) and FOREIGN_ERROR.search(str(error)):
        return describe(error)
    return None
