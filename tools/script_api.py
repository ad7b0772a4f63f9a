"""The list of the classes and calls that scripts reach in the engine's built-in modules
(TolvaEngine, Spindlewake, TolvaValues and its submodules), made from the modules themselves,
as Markdown. The modules exist only inside a running engine: tests/scripting/python/
test_script_api.py compares the list with docs/script-api.md there, and writes it anew when
TOLVA_WRITE_SCRIPT_API is set (`cmake --build build --target script_api`)."""
import importlib
import inspect

MODULES = ["TolvaEngine", "Spindlewake", "TolvaValues"]
REGENERATE = "cmake --build build --target script_api"
# What every bound class carries and says nothing about its calls.
BOILERPLATE = {"__init__", "__doc__", "__module__", "__reduce__", "__instance_size__", "__slots__", "__dict__",
               "__weakref__", "__hash__", "__safe_for_unpickling__", "__getinitargs__", "__getstate__",
               "__setstate__", "__getstate_manages_dict__", "names", "values"}
# A class without a constructor of its own gets this one from the binding library.
NO_CONSTRUCTOR = "cannot be instantiated from Python"

HEADER = """# Script API

The classes and calls that scripts reach in the engine's built-in modules, listed from the modules
themselves: `TolvaEngine` (the engine), `Spindlewake` (the game) and `TolvaValues` with its
submodules (the values of the libraries below: `Ogre` vectors, quaternions, colours, angles,
boxes and enums, `OIS` key and mouse events, `CEGUI` window handles, `al` sounds, `ode`
geometries, bodies, masses and joints). A class's own members are listed; it has its bases' as
well. "Scripts make it" marks a class a script can construct; the others are handed out by the
engine (through `TolvaEngine.TolvaSingleton.getInstance()` and what it returns). See
[authoring.md](authoring.md) for how the calls fit together.

This file is generated: `%s` writes it anew.
""" % REGENERATE


def isEnum(cls):
    return issubclass(cls, int) and isinstance(vars(cls).get("values"), dict)


def isMade(cls):
    """Whether scripts make objects of the class: it has a constructor of its own."""
    return NO_CONSTRUCTOR not in (getattr(vars(cls).get("__init__"), "__doc__", None) or "")


def names(items):
    return " ".join("`%s`" % name for name in items)


def describeEnum(name, cls, module):
    values = [value.name for _, value in sorted(cls.values.items())]
    exported = all(getattr(module, value, None) is getattr(cls, value) for value in values)
    lines = ["### %s" % name, "", "enum%s: %s" % ("; its values are names of the module too" if exported and values else "",
                                                names(values)), ""]
    return lines


def describeClass(name, cls):
    bases = [base.__name__ for base in cls.__bases__ if base.__name__ != "instance"]
    made = isMade(cls)
    kinds = {"calls": [], "static calls": [], "properties": [], "class values": [], "operators": []}
    for member, value in sorted(vars(cls).items()):
        if member in BOILERPLATE:
            continue
        if member.startswith("__"):
            kinds["operators"].append(member)
        elif isinstance(value, (staticmethod, classmethod)):
            kinds["static calls"].append(member)
        elif type(value).__name__ == "StaticProperty" or not (callable(value) or isinstance(value, property)):
            kinds["class values"].append(member)
        elif isinstance(value, property):
            kinds["properties"].append(member)
        else:
            kinds["calls"].append(member)
    lines = ["### %s" % name, ""]
    about = (["bases: " + ", ".join(bases)] if bases else []) + (["scripts make it"] if made else [])
    if about:
        lines += ["; ".join(about), ""]
    for kind, members in kinds.items():
        if members:
            lines += ["%s: %s" % (kind, names(members)), ""]
    return lines


def describeModule(qualified, module):
    lines = ["## %s" % qualified, ""]
    submodules = []
    enumValues = set()
    for name, value in sorted(vars(module).items()):
        if isinstance(value, type) and isEnum(value):
            enumValues.update(value.values[number].name for number in value.values)
    others = []
    for name, value in sorted(vars(module).items()):
        if name.startswith("__") or name in enumValues:
            continue
        if inspect.ismodule(value):
            submodules.append((name, value))
        elif isinstance(value, type):
            lines += describeEnum(name, value, module) if isEnum(value) else describeClass(name, value)
        else:
            others.append(name)
    if others:
        lines += ["### module names", "", names(others), ""]
    for name, value in submodules:
        lines += describeModule(qualified + "." + name, value)
    return lines


def listing():
    """The whole list, as docs/script-api.md holds it."""
    lines = [HEADER]
    for name in MODULES:
        lines += describeModule(name, importlib.import_module(name))
    return "\n".join(lines).rstrip("\n") + "\n"


def classes():
    """(qualified name, class) of every class the list names that is not an enum, module by module."""
    found = []

    def walk(qualified, module):
        for name, value in sorted(vars(module).items()):
            if name.startswith("__"):
                continue
            if inspect.ismodule(value):
                walk(qualified + "." + name, value)
            elif isinstance(value, type) and not isEnum(value):
                found.append((qualified + "." + name, value))

    for name in MODULES:
        walk(name, importlib.import_module(name))
    return found
