"""The list of the classes and calls that scripts reach in the engine's built-in modules
(TolvaEngine, Spindlewake, TolvaValues and its submodules), made from the modules themselves,
as Markdown, with every call's signature as the binding library writes it and, where the name
does not say what a call does, a line from script_api_notes.txt.

The modules exist only inside a running engine, and carry the signatures only when built for
this list: tests/scripting/python/test_script_api.py compares the list with docs/script-api.md
in the engine of `script_api_runner` (the modules built with their signatures), and writes it
anew when TOLVA_WRITE_SCRIPT_API is set (`cmake --build build --target script_api`). classes()
walks the classes the list describes, in any engine."""
import importlib
import inspect
import os
import re

MODULES = ["TolvaEngine", "Spindlewake", "TolvaValues"]
REGENERATE = "cmake --build build --target script_api"
NOTES_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "script_api_notes.txt")
# What every bound class carries and says nothing about its calls.
BOILERPLATE = {"__doc__", "__module__", "__reduce__", "__instance_size__", "__slots__", "__dict__",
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
well. "Scripts make it" marks a class a script can construct (its `__init__` lines say with what);
the others are handed out by the engine (through `TolvaEngine.TolvaSingleton.getInstance()` and
what it returns). See [authoring.md](authoring.md) for how the calls fit together.

Each call is given as the binding library writes its signature: `(type)name` per argument, the
first being the object itself (`arg1`; static calls have none); arguments in brackets may be left
out, and `object` takes any Python value (a callable, for the `connect` calls). A call with
several signatures takes any one of them. Words after a signature say what the call does where
its name does not.

This file is generated: `%s` writes it anew.
""" % REGENERATE


class ApiError(Exception):
    """The modules and the list's notes do not fit together."""


def members(module):
    """A module's own classes (by name) and its submodules, each as (name, value)."""
    found = [(name, value) for name, value in sorted(vars(module).items()) if not name.startswith("__")]
    return ([(name, value) for name, value in found if isinstance(value, type)],
            [(name, value) for name, value in found if inspect.ismodule(value)])


def readNotes(path=NOTES_FILE):
    """The one-liners, by "Module.Class.member"."""
    notes = {}
    with open(path) as lines:
        for number, line in enumerate(lines, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            key, separator, text = line.partition(": ")
            if not separator or not text or key in notes:
                raise ApiError("%s:%d: not one 'Module.Class.member: what it does' line of its own" % (path, number))
            notes[key] = text
    return notes


def isEnum(cls):
    return issubclass(cls, int) and isinstance(vars(cls).get("values"), dict)


def isMade(cls):
    """Whether scripts make objects of the class: it has a constructor of its own."""
    return NO_CONSTRUCTOR not in (getattr(vars(cls).get("__init__"), "__doc__", None) or "")


def names(items):
    return " ".join("`%s`" % name for name in items)


def signatures(member, value):
    """The binding library's signature lines of a call; in modules built without them (the
    shipped ones), the call's name alone."""
    doc = getattr(value, "__doc__", None) or ""
    found = []
    for line in doc.splitlines():
        line = line.strip().rstrip(":").rstrip()
        # A virtual call that scripts may override is bound twice with the same signature.
        if re.match(re.escape(member) + r"\(", line) and line not in found:
            found.append(line)
    return found or [member]


def describeEnum(name, cls, module):
    values = [value.name for _, value in sorted(cls.values.items())]
    exported = all(getattr(module, value, None) is getattr(cls, value) for value in values)
    return ["### %s" % name, "", "enum%s: %s" % ("; its values are names of the module too" if exported and values else "",
                                              names(values)), ""]


def describeClass(qualified, cls, notes, used):
    name = qualified.rsplit(".", 1)[1]
    bases = [base.__name__ for base in cls.__bases__ if base.__name__ != "instance"]
    made = isMade(cls)
    kinds = {"calls": [], "static calls": [], "properties": [], "class values": [], "operators": []}
    for member, value in sorted(vars(cls).items()):
        if member in BOILERPLATE or (member == "__init__" and not made):
            continue
        if isinstance(value, (staticmethod, classmethod)):
            kinds["static calls"].append(member)
        elif type(value).__name__ == "StaticProperty" or not (callable(value) or isinstance(value, property)):
            kinds["class values"].append(member)
        elif isinstance(value, property):
            kinds["properties"].append(member)
        elif member.startswith("__") and member != "__init__":
            kinds["operators"].append(member)
        else:
            kinds["calls"].append(member)
    lines = ["### %s" % name, ""]
    about = (["bases: " + ", ".join(bases)] if bases else []) + (["scripts make it"] if made else [])
    if about:
        lines += ["; ".join(about), ""]
    for kind, members in kinds.items():
        if not members:
            continue
        if kind in ("properties", "class values"):
            lines += ["%s: %s" % (kind, names(members)), ""]
            continue
        lines += ["%s:" % kind, ""]
        for member in members:
            key = qualified + "." + member
            found = signatures(member, getattr(cls, member))
            lines += ["- `%s`" % line for line in found[:-1]]
            lines.append("- `%s`" % found[-1] + (": " + notes[key] if key in notes else ""))
            used.add(key)
        lines.append("")
    return lines


def describeModule(qualified, module, notes, used):
    lines = ["## %s" % qualified, ""]
    own, submodules = members(module)
    enumValues = set()
    for name, value in own:
        if isEnum(value):
            enumValues.update(value.values[number].name for number in value.values)
    for name, value in own:
        if isEnum(value):
            lines += describeEnum(name, value, module)
        else:
            lines += describeClass(qualified + "." + name, value, notes, used)
    others = [name for name in sorted(vars(module)) if not name.startswith("__") and name not in enumValues
              and not isinstance(getattr(module, name), type) and not inspect.ismodule(getattr(module, name))]
    if others:
        lines += ["### module names", "", names(others), ""]
    for name, value in submodules:
        lines += describeModule(qualified + "." + name, value, notes, used)
    return lines


def listing(notesPath=NOTES_FILE):
    """The whole list, as docs/script-api.md holds it when the modules carry their signatures.
    @raise ApiError when a note names no call of theirs"""
    notes = readNotes(notesPath)
    used = set()
    lines = [HEADER]
    for name in MODULES:
        lines += describeModule(name, importlib.import_module(name), notes, used)
    stray = sorted(set(notes) - used)
    if stray:
        raise ApiError("notes for calls the modules do not have: " + ", ".join(stray))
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
