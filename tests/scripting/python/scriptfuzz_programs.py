"""Cases and programs of the hostile-call runs (see scriptfuzz): the one-call cases built from the
modules' signatures, and the programs that call across several objects."""
import gc
import itertools
import random
import sys
from collections import namedtuple

from scriptfuzz_values import (FLOATS, INBOUND, INF, INTS, NAN, STRINGS, bound_bases, describe, enum_hostiles,
                               generic_hostiles, good_value, is_enum, judge, module_classes, module_functions,
                               own_members, python_names, run_seed, signatures, value_hostiles)

# --- cases ----------------------------------------------------------------------------------------

Case = namedtuple("Case", "name family member kind args")
INHERITED_HOSTILES = 3


class CaseBuilder:
    def __init__(self, modules, families, values_module, extra_strings, skip, per_position, call_functions_of,
                 seed=None):
        self.modules = modules
        self.families = families
        self.values_module = values_module
        self.skip = skip
        self.per_position = per_position
        self.call_functions_of = call_functions_of
        self.class_list = module_classes(modules)
        self.qualified = {cls: name for name, cls in self.class_list}
        # The value types resolve even where their module is not fuzzed (the game's module).
        values = module_classes([values_module]) if values_module is not None else []
        for name, cls in values:
            self.qualified.setdefault(cls, name)
        self.by_short = {}
        for name, cls in self.class_list + [entry for entry in values if entry not in self.class_list]:
            self.by_short.setdefault(cls.__name__, []).append(cls)
        self.generic = generic_hostiles(extra_strings)
        # Names that are folders, not files: "", ".", "..", "/", NUL and the real sub-folders.
        self.folder_labels = {"''", "'.'", "'..'", "'/'", "'\\0'", "'a\\0b'"} | {"'%s'" % text for text in extra_strings}
        self.generic_by_label = dict(self.generic)
        self.typed = value_hostiles(values_module)
        self.seed = run_seed() if seed is None else seed
        self.random = random.Random(self.seed)
        self.covered = set()
        self.makers = {}
        self.member_cache = {}
        # Sequences: weights of members drawn (beside those of the hierarchy and transform
        # members), and the strings members get (a bone's or an animation's name).
        self.sequence_weights = {}
        self.sequence_strings = {}

    def family_label(self, family):
        return family.label or family.cls.__name__

    def resolve(self, cpp):
        """The parameter kind of a C++ type: a builtin kind's name, a bound class, or "unknown"."""
        if cpp in ("float", "int", "bool", "str", "object"):
            return cpp
        namespaces = {"Ogre": ".Ogre.", "OIS": ".OIS.", "CEGUI": ".CEGUI.", "tolva": "TolvaEngine."}
        hint = namespaces.get(cpp.split("::")[0])
        for name in python_names(cpp):
            found = self.by_short.get(name, [])
            if hint:
                preferred = [cls for cls in found if hint in "." + self.qualified[cls]]
                found = preferred or found
            if found:
                return found[0]
        return "unknown"

    def hostiles_for(self, kind, family_index):
        """Labels and factories for one parameter: the kind's own first, then a seeded sample."""
        typed = []
        if not isinstance(kind, str):
            if self.values_module is not None and getattr(self.values_module, kind.__name__, None) is kind:
                typed += self.typed.get(kind.__name__, [])
            if is_enum(kind):
                typed += enum_hostiles(kind)
        preferred = {"float": FLOATS, "int": INTS, "str": STRINGS}.get(kind, []) if isinstance(kind, str) else []
        typed += [(label, self.generic_by_label[label]) for label in preferred if label in self.generic_by_label]
        if kind == "str":
            typed += [(label, make) for label, make in self.generic if label in self.folder_labels
                      and label not in preferred]
        taken = {label for label, _ in typed}
        others = [(label, make) for label, make in self.generic if label not in taken]
        others += [("receiver", "receiver")]
        others += [("a " + self.family_label(f), f.make) for i, f in enumerate(self.families)
                   if i != family_index and not f.gone]
        others += [("gone " + self.family_label(f), f.make) for f in self.families if f.gone]
        sample = self.random.sample(others, min(len(others), self.per_position))
        # None, the receiver and gone objects always for objects: a handle must survive them.
        must = [o for o in others if o[0] in ("None", "receiver") or o[0].startswith("gone ")]
        chosen = typed if kind in ("float", "int", "str") else typed + must
        chosen_labels = {label for label, _ in chosen}
        return chosen + [o for o in sample if o[0] not in chosen_labels]

    def skipped(self, qualified, label=None):
        for key in {qualified, ".".join(qualified.split(".")[-2:])}:
            if key in self.skip or (label is not None and key + ":" + label in self.skip):
                return True
            if label in self.folder_labels and key + ":folders" in self.skip:
                return True
        return False

    def build(self):
        cases = []
        for index, family in enumerate(self.families):
            flabel = self.family_label(family)
            for base in bound_bases(family.cls, self.qualified):
                for member in sorted(own_members(base)):
                    qualified = self.qualified[base] + "." + member
                    if self.skipped(qualified) or self.skipped(flabel + "." + member):
                        continue
                    if member == "__init__":
                        if base is not family.cls or family.gone:
                            continue
                        cases += self.call_cases(flabel + ".__init__", index, base, member, "construct", qualified)
                        continue
                    value = vars(base)[member]
                    if isinstance(value, property):
                        cases += self.property_cases(flabel + "." + member, index, base, member, value, qualified)
                    else:
                        kind = "static" if isinstance(value, staticmethod) else "method"
                        if kind == "static" and (family.gone or base is not family.cls):
                            continue
                        cases += self.call_cases(flabel + "." + member, index, base, member, kind, qualified,
                                                 inherited=base is not family.cls)
        for qualified, function in module_functions(self.modules):
            if qualified.rsplit(".", 1)[0] in self.call_functions_of and not self.skipped(qualified):
                cases += self.call_cases(qualified, None, None, qualified, "function", qualified)
        # Two overloads may differ only in types that the same hostile value stands for.
        unique, seen = [], set()
        for case in cases:
            if case.name not in seen:
                seen.add(case.name)
                unique.append(case)
        return unique

    def call_cases(self, prefix, family_index, base, member, kind, qualified, inherited=False):
        function = self.lookup(base, member, kind)
        sigs = signatures(function)
        if not sigs:
            return []
        self.covered.add(qualified)
        cases = [Case(prefix + "()", family_index, member, kind, [])]
        for number, params in enumerate(sigs):
            if kind in ("method", "construct"):
                params = params[1:]
            params = [(self.resolve(cpp), default) for cpp, default in params]
            goods = [good_value(t, self.families, self.values_module) for t, _ in params]
            if any(g is None for g in goods):
                # A parameter of a class no family makes: only hostile values there, so nothing of
                # that class is made; the others get ordinary values.
                goods = [g or (lambda: None) for g in goods]
            name = "%s#%d" % (prefix, number)
            cases.append(Case(name + "(ok)", family_index, member, kind, [("ok", g) for g in goods]))
            for position, (type_name, _) in enumerate(params):
                hostiles = self.hostiles_for(type_name, family_index)
                if inherited:
                    # A base's member on a derived receiver: the derived class's overrides see the
                    # values its base refuses first; the base's own family gets the rest.
                    hostiles = hostiles[:INHERITED_HOSTILES]
                for label, make in hostiles:
                    if self.skipped(qualified, label):
                        continue
                    args = [("ok", g) for g in goods]
                    args[position] = (label, make)
                    cases.append(Case("%s[%d=%s]" % (name, position, label), family_index, member, kind, args))
        return cases

    def property_cases(self, prefix, family_index, base, member, prop, qualified):
        self.covered.add(qualified)
        cases = [Case(prefix + "(get)", family_index, member, "get", [])]
        if prop.fset is not None:
            sigs = signatures(prop.fset)
            kind = self.resolve(sigs[0][1][0]) if sigs and len(sigs[0]) > 1 else "object"
            for label, make in self.hostiles_for(kind, family_index):
                cases.append(Case("%s[set=%s]" % (prefix, label), family_index, member, "set", [(label, make)]))
        return cases

    @staticmethod
    def lookup(base, member, kind):
        if kind == "function":
            module_name, name = member.rsplit(".", 1)
            return getattr(sys.modules[module_name], name)
        value = vars(base)[member]
        return value.__func__ if isinstance(value, staticmethod) else value

    def add_makers(self, families):
        """Families whose objects programs make, by label (the test's own and extra ones)."""
        self.makers = dict(self.makers)
        for family in families:
            if not family.gone:
                self.makers.setdefault(self.family_label(family), (family.make, family.cls))

    def program_namespace(self):
        namespace = {"make": {label: make for label, (make, _) in self.makers.items()}, "Ogre": self.values_module,
                     "nan": NAN, "inf": INF, "accepted": accepted}
        for module in self.modules:
            namespace[module.__name__.split(".")[0]] = sys.modules[module.__name__.split(".")[0]]
        return namespace

    def callable_members(self, cls):
        """(member, [parameter kinds of each overload]) of the methods a program may call on cls."""
        cache = self.member_cache
        if cls not in cache:
            found = []
            for base in bound_bases(cls, self.qualified):
                for member in sorted(own_members(base)):
                    value = vars(base)[member]
                    if member.startswith("__") or isinstance(value, (property, staticmethod)) \
                            or self.skipped(self.qualified[base] + "." + member) or member in dict(found):
                        continue
                    overloads = [[self.resolve(cpp) for cpp, _ in params[1:]] for params in signatures(value)]
                    if overloads:
                        found.append((member, overloads))
            cache[cls] = found
        return cache[cls]

    def program_cases(self, leaves, parents, labels, sequences, rows=(), world_bound=1e15, carried=0):
        """Hierarchy programs of each leaf label with each in-bound value, deep chains set level by
        level with no frame between, the test's own rows, and seeded sequences in chains of
        CHAIN_PROGRAMS: the first sequences chains that keep only the root and the boxes, the
        carried ones chains that keep everything."""
        cases = []
        for leaf in leaves:
            for value in INBOUND + ["0"]:
                lines = hierarchy_lines(leaf, parents, self.makers[leaf][1],
                                        [self.makers[p][1] for p in parents], value)
                if lines:
                    cases.append(Case("hierarchy:%s:%s" % (leaf, value), None, None, "program", ("lines", lines)))
            for order in DEEP_ORDERS:
                lines = deep_chain_lines(leaf, parents[0], self.makers[leaf][1], self.makers[parents[0]][1], order,
                                         world_bound)
                if lines:
                    cases.append(Case("deep:%s:%s" % (leaf, order), None, None, "program", ("lines", lines)))
        for name, lines in rows:
            # Names are listed comma-separated to rerun them alone.
            assert "," not in name, name
            cases.append(Case("row:%s" % name, None, None, "program", ("lines", tuple(lines))))
        base = self.seed * 1000
        for kind, count, offset in (("sequence", sequences, 0), ("carried", carried, sequences)):
            for first in range(offset, offset + count, CHAIN_PROGRAMS):
                seeds = tuple(base + number for number in range(first, min(first + CHAIN_PROGRAMS, offset + count)))
                name = "%s:%d-%d" % (kind, seeds[0], seeds[-1])
                cases.append(Case(name, None, None, "program", (kind, seeds, tuple(labels))))
        return cases

    def programs(self, case, note=None):
        if case.args[0] == "lines":
            return [Program(self, lines=case.args[1], note=note)]
        carried = case.args[0] == "carried"
        chain = []
        for seed in case.args[1]:
            chain.append(Program(self, seed=seed, labels=case.args[2], note=note,
                                 follows=chain[-1] if chain and carried else None, carried=carried))
        return chain

    def total_callables(self):
        total = set()
        for qualified_class, cls in self.class_list:
            total |= {qualified_class + "." + m for m in own_members(cls)}
        total |= {q for q, _ in module_functions(self.modules)}
        return total


# --- programs -------------------------------------------------------------------------------------
# One call on a fresh object cannot show what values do in combination: through a hierarchy, after a
# move, frames later. A program is a list of calls across a handful of objects, each a line of
# Python run on its own (a refused call goes on to the next line), followed by enough frames for
# delayed effects (particles emit, smoothers fill). Hierarchy programs build an object under two
# parents and set in-bound values on every level; sequence programs are drawn from a seed: objects
# made, parented, re-parented, dropped while handles of them are kept, and called again.

PROGRAM_FRAMES = 60
# Sequences run in chains of this many programs, each on what the one before left.
CHAIN_PROGRAMS = 5
# What a sequence's number parameters get: ordinary values and the in-bound ones.
SEQUENCE_NUMBERS = ["1.5", "-2", "0.25", "3", "0"] + INBOUND + ["nan", "inf", "1e30", "-3e38"]
SEQUENCE_INTS = ["0", "1", "2", "-1", "5"]
VALUE_ARITY = {"Vector2": 2, "Vector3": 3, "Vector4": 4, "ColourValue": 4, "Degree": 1, "Radian": 1}
HIERARCHY_MEMBERS = {"addChild", "setParent", "removeChild", "addChildAsBody"}
TRANSFORM_MEMBERS = {"setPosition", "translate", "setScale", "scale", "setOrientation", "rotate", "setLength",
                     "setWidth", "setMaxChainElements", "setTrailLength"}


class Program:
    """A program of one case. lines: the fixed lines of a hierarchy program; seed: a sequence's.
    labels: the family labels a sequence makes objects of. follows: the program of a carried chain
    that runs before this one, whose objects, handles and connections this one takes over."""

    def __init__(self, builder, lines=None, seed=None, labels=(), note=None, follows=None, carried=False):
        self.builder = builder
        self.fixed = list(lines or [])
        self.seed = seed
        self.random = random.Random(seed)
        self.length = self.random.randint(20, 60) if seed is not None else len(self.fixed)
        self.labels = [label for label in labels if label in builder.makers]
        self.follows = follows
        self.carried = carried
        self.pool = []          # (name, class) of the objects the program holds
        self.lines = []
        self.failures = []
        self.names = itertools.count()
        self.note = note        # told each line before it runs, so that a crash names it
        self.namespace = {} if follows is not None else builder.program_namespace()
        if follows is None:
            self.namespace.update(slot_makers(self.namespace))

    def head(self):
        return "seed %d" % self.seed if self.seed is not None else "fixed"

    def text(self):
        return "program (%s):\n%s" % (self.head(), "\n".join("    " + line for line in self.lines))

    def run(self):
        """Runs the lines; yields wherever the program asks for a frame, then PROGRAM_FRAMES times."""
        if self.follows is not None:
            self.pool, self.namespace, self.names = self.follows.pool, self.follows.namespace, self.follows.names
            self.follows = None
        for index in range(self.length):
            line = self.fixed[index] if self.seed is None else self.draw()
            if line is None:
                continue
            self.lines.append(line)
            if self.note:
                self.note(line)
            if line == "frame()":
                yield
                continue
            try:
                exec(compile(line, "<program>", "exec"), self.namespace)
            except BaseException as error:
                # A check line of a row: what it asserts is what a player would see.
                text = judge(error) or (describe(error) if line.startswith("assert ") else None)
                if text:
                    self.failures.append("line %d %s: %s" % (len(self.lines), line, text))
            if self.seed is not None:
                self.note_result(line)
        for _ in range(PROGRAM_FRAMES):
            yield

    def drop(self):
        self.namespace.clear()
        del self.pool[:]
        gc.collect()

    def note_result(self, line):
        """A call's result that is an object of a bound class joins the pool (a handle kept)."""
        name = line.split(" = ", 1)[0] if " = " in line else None
        value = self.namespace.get(name) if name else None
        if value is None:
            self.pool[:] = [(n, cls) for n, cls in self.pool if n != name]
            self.namespace.pop(name, None)
            return
        kind = type(value)
        if kind in self.builder.qualified and not is_enum(kind) \
                and getattr(self.builder.values_module, kind.__name__, None) is not kind:
            if not any(n == name for n, _ in self.pool):
                self.pool.append((name, type(value)))
        else:
            del self.namespace[name]

    # Drawing a sequence's next line.
    def draw(self):
        pick = self.random.random()
        if not self.pool or (pick < 0.12 and len(self.pool) < 8):
            label = self.random.choice(self.labels)
            name = "o%d" % next(self.names)
            self.pool.append((name, self.builder.makers[label][1]))
            return "%s = make[%r]()" % (name, label)
        if pick < 0.2 and len(self.pool) > 1:
            name, _ = self.pool.pop(self.random.randrange(len(self.pool)))
            return "del %s" % name
        if pick < 0.26:
            return "frame()"
        signals = [name for name, cls in self.pool if is_signal(cls)]
        if self.carried and signals and pick < 0.36:
            connection = "c%d" % next(self.names)
            return "%s = %s.connect(%s)" % (connection, self.random.choice(signals), self.slot(connection))
        if pick < 0.42 and len(self.pool) > 1:
            (parent, pcls), (child, ccls) = self.random.sample(self.pool, 2)
            if hasattr(pcls, "addChild") and self.random.random() < 0.6:
                return "%s.addChild(%s)" % (parent, child)
            if hasattr(ccls, "setParent"):
                return "%s.setParent(%s)" % (child, parent)
        name, cls = self.random.choice(self.pool)
        members = self.builder.callable_members(cls)
        if not members:
            return None
        weights = [self.builder.sequence_weights.get(m, 4 if m in HIERARCHY_MEMBERS else 3 if m in TRANSFORM_MEMBERS
                                                     else 1) for m, _ in members]
        if self.carried:
            # Signals to connect to.
            weights = [6 if m.startswith("event") else w for (m, _), w in zip(members, weights)]
        member, overloads = self.random.choices(members, weights)[0]
        params = self.random.choice(overloads)
        strings = self.builder.sequence_strings.get(member)
        args = ", ".join(self.random.choice(strings) if strings and kind == "str" else self.argument(kind)
                         for kind in params)
        return "r%d = %s.%s(%s)" % (next(self.names), name, member, args)

    def slot(self, connection):
        """A slot of a carried program (see slot_makers), drawn against the objects held now."""
        objects = [name for name, cls in self.pool if not is_signal(cls)]
        connections = [name for name, _ in self.pool if name.startswith("c")] + [connection]
        pick = self.random.random()
        if pick < 0.35 and objects:
            return "drop(%s)" % ", ".join(repr(name) for name in self.random.sample(objects, min(2, len(objects))))
        if pick < 0.75:
            return "touch(%s)" % (repr(self.random.choice(objects)) if objects else "")
        if pick < 0.96:
            return "cut(%r)" % self.random.choice(connections)
        return "fail()"

    def argument(self, kind):
        choice = self.random.choice
        if kind == "float":
            return choice(SEQUENCE_NUMBERS)
        if kind == "int":
            return choice(SEQUENCE_INTS)
        if kind == "bool":
            return choice(["True", "False"])
        if kind == "str":
            return "'s%d'" % next(self.names)
        if not isinstance(kind, type):
            return "None"
        if kind.__name__ in VALUE_ARITY and getattr(self.builder.values_module, kind.__name__, None) is kind:
            numbers = [choice(SEQUENCE_NUMBERS) if self.random.random() < 0.5 else "1"
                       for _ in range(VALUE_ARITY[kind.__name__])]
            return "Ogre.%s(%s)" % (kind.__name__, ", ".join(numbers))
        if kind.__name__ == "AxisAlignedBox" and getattr(self.builder.values_module, "AxisAlignedBox", None) is kind:
            corners = [choice(SEQUENCE_NUMBERS) for _ in range(2)]
            return "Ogre.AxisAlignedBox(Ogre.Vector3(-%s, -1, -1), Ogre.Vector3(%s, %s, 1))" % (
                corners[0], corners[1], corners[1])
        if kind.__name__ == "Quaternion":
            return choice(["Ogre.Quaternion()", "Ogre.Quaternion(0.8, 0.6, 0, 0)", "Ogre.Quaternion(1e-40, 0, 0, 1)"])
        if is_enum(kind):
            values = sorted(int(v) for v in kind.values)
            return "%s(%d)" % (self.builder.qualified[kind], choice(values + [max(values) + 1]))
        held = [name for name, cls in self.pool if issubclass(cls, kind)]
        if held and self.random.random() < 0.8:
            return choice(held)
        for label, (make, cls) in sorted(self.builder.makers.items()):
            if issubclass(cls, kind):
                return "make[%r]()" % label
        return "None"


# What a slot of a carried program reads of what it is handed and of the objects it names: a
# freed object shows here (under the sanitizers, whose build runs on the system allocator).
LOOKS = ("getPosition", "getWorldPosition", "getName", "getBody", "p1", "p2", "normal", "position",
         "penetrationDepth")


def is_signal(cls):
    """Whether a class is a signal scripts connect callables to (its one member is connect)."""
    return cls.__name__.endswith("Event") and hasattr(cls, "connect")


def look_at(value):
    for name in LOOKS:
        try:
            found = getattr(value, name)
            if callable(found):
                found()
        except Exception:
            pass


def slot_makers(namespace):
    """Slots a carried program connects, working on its names while the engine emits: drop(names)
    drops the program's handles (the last reference may go inside the emission, before the next
    slot is handed the same objects), touch(names) reads what it is handed and the named objects,
    cut(names) disconnects connections (its own among them), fail() raises the script's own error."""
    def drop(*names):
        def slot(*handed):
            for name in names:
                namespace.pop(name, None)
        return slot

    def touch(*names):
        def slot(*handed):
            for value in list(handed) + [namespace.get(name) for name in names]:
                look_at(value)
        return slot

    def cut(*names):
        def slot(*handed):
            for name in names:
                try:
                    namespace[name].disconnect()
                except Exception:
                    pass
        return slot

    def fail():
        def slot(*handed):
            raise LookupError("a slot's own error")
        return slot
    return {"drop": drop, "touch": touch, "cut": cut, "fail": fail}


def accepted(call):
    """For a row's check line: whether the call was taken, with the refusal's text when not."""
    try:
        call()
    except ValueError as error:
        raise AssertionError("refused: %s" % error)
    return True


# How deep chains are set, with no frame between the calls: "down" and "up" scale alternate levels
# to 1e15 from the top or the bottom; "far" takes a leaf three levels down to 9e9 by scaling its
# ancestors after it moved; "restored" moves a leaf to 1e6 (a legal move) after its top ancestor
# was scaled up, a frame, and scaled back down.
DEEP_ORDERS = ("down", "up", "far", "restored")


def deep_chain_lines(leaf, parent, leaf_cls, parent_cls, order, bound):
    """Four objects of the parent label in a chain, an object of the leaf label at its foot; bound
    is the farthest world position the leaf may have."""
    if not hasattr(parent_cls, "addChild"):
        return []
    lines = ["o%d = make[%r]()" % (level, parent) for level in range(4)] + ["o4 = make[%r]()" % leaf]
    lines += ["o%d.addChild(o%d)" % (level, level + 1) for level in range(4)] + ["frame()"]
    huge = "Ogre.Vector3(1e15, 1e15, 1e15)"
    leaf_scales = hasattr(leaf_cls, "setScale")
    if order in ("down", "up"):
        levels = [0, 2, 4] if leaf_scales else [0, 2]
        lines += ["o%d.setScale(%s)" % (level, huge) for level in (levels if order == "down" else levels[::-1])]
    elif order == "far":
        lines += ["o4.setPosition(Ogre.Vector3(1e3, 0, 0))", "o1.setScale(Ogre.Vector3(3e3, 3e3, 3e3))",
                  "o3.setScale(Ogre.Vector3(3e3, 3e3, 3e3))", "frame()",
                  "assert o4.getWorldPosition().length() <= %g, o4.getWorldPosition()" % bound]
    else:
        lines += ["o0.setScale(Ogre.Vector3(1e12, 1e12, 1e12))", "frame()", "o0.setScale(Ogre.Vector3(1, 1, 1))",
                  "assert accepted(lambda: o4.setPosition(Ogre.Vector3(1e6, 0, 0)))"]
    return lines


def hierarchy_lines(leaf, parents, leaf_cls, parent_cls, value):
    """An object under two parents (a third, unparented object of its kind beside them), with the
    value set on every level, moved through its ancestors, framed between."""
    v = value
    lines = ["o0 = make[%r]()" % parents[0], "o1 = make[%r]()" % parents[1], "o2 = make[%r]()" % leaf,
             "o3 = make[%r]()" % leaf]
    lines += ["o0.addChild(o1)" if hasattr(parent_cls[0], "addChild") else "o1.setParent(o0)",
              "o1.addChild(o2)" if hasattr(parent_cls[1], "addChild") else "o2.setParent(o1)"]
    if not hasattr(parent_cls[1], "addChild") and not hasattr(leaf_cls, "setParent"):
        return []
    for level, cls in (("o0", parent_cls[0]), ("o1", parent_cls[1]), ("o2", leaf_cls)):
        if hasattr(cls, "setScale"):
            lines.append("%s.setScale(Ogre.Vector3(%s, %s, 1))" % (level, v, v))
    lines.append("frame()")
    for level, cls, vector in (("o2", leaf_cls, "1, %s, 2" % v), ("o1", parent_cls[1], "%s, 1, 1" % v),
                               ("o0", parent_cls[0], "%s, -%s, 1" % (v, v))):
        if hasattr(cls, "setPosition"):
            lines.append("%s.setPosition(Ogre.Vector3(%s))" % (level, vector))
    lines.append("frame()")
    if hasattr(parent_cls[0], "translate"):
        lines.append("o0.translate(Ogre.Vector3(%s, 1, 1))" % v)
    if hasattr(parent_cls[1], "scale"):
        lines.append("o1.scale(Ogre.Vector3(%s, 1, %s))" % (v, v))
    if hasattr(leaf_cls, "setScale"):
        lines.append("o2.setScale(Ogre.Vector3(1, 1, 1))")
    return lines
