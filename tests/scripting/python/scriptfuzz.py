"""Hostile calls into the script modules, run inside an engine by the script test runner.

Every class and callable of the given modules is found by introspection; the argument types of
each callable come from its bound signatures. Each case calls one callable once, with one
argument replaced by a hostile value (None, wrong types, 0, -1, 2**31, 2**32, 2**63, NaN, +-inf,
1e30, values inside the bounds (1e7, 2e8, 3e9, 1e15, 1e-30, 1e-40, -0.0), empty, 64 KiB and
NUL-holding strings, folder names, out-of-range enum values, objects of other classes, gone objects,
the receiver itself; the same numbers in vectors, quaternions and colours) and the others valid.
After the call one frame runs; then the case's objects are dropped and another frame runs.

Program cases (see Program) run several calls across objects and then PROGRAM_FRAMES frames:
"hierarchy:<label>:<value>" puts an object under two parents and sets the value on every level;
"deep:<label>:<order>" sets levels of a chain of five with no frame between (see DEEP_ORDERS);
"row:<name>" is a fixed program of the test file's program_rows; "sequence:<first>-<last>" is a
chain of CHAIN_PROGRAMS seeded sequences of 20 to 60 calls across a handful of objects, each
program running on what the one before left (the root node object's transform, the boxes of the
shared meshes); "carried:<first>-<last>" is such a chain whose programs also keep every object,
handle and connection the one before held, and connect slots to the objects' signals that drop
objects, read what they are handed, cut connections or raise while the engine emits. A failing
program is printed with its lines.

A case fails when the engine crashes, aborts or hangs, when a C++ exception reaches the
interpreter without a Python meaning (see FOREIGN_ERROR), when a frame raises an error of the
engine's own (a refusal of a bound check: the shipped game ends there; the script runner records
these, and a script's own exception from its slot stays the script's outcome), or when a row's
"assert" line fails. Cases run in batches, each in a child
engine (the runner started again on the same display), so a crash names its case; the rest of a
crashed batch goes on in a new child. Each run draws its sample of hostile values, of one-call
cases and its sequences from a seed of its own, taken from the clock and printed first; the
variable TOLVA_FUZZ_SEED replays a run's seed. The fixed programs (hierarchies, deep chains, rows)
are the same in every run and always run whole; under the sanitizer build a seeded third of the
one-call cases and the sequences runs.

A test file (tests/scripting/python/test_fuzz_<area>.py, first line "# engine: window" when the
families need graphics or input) adds its families, one line each, and runs them:

    import os, sys
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import scriptfuzz
    from scriptfuzz import Family

    FAMILIES = [
        # class, how a script gets one (a callable returning the receiver)
        Family(TolvaEngine.GameObject, TolvaEngine.GameObject),
        Family(TolvaEngine.PointLight, lambda: TolvaEngine.PointLight("light")),
        Family(TolvaEngine.Graphics, lambda: TolvaEngine.Engine.getInstance().getGraphics()),
        # a handle whose object is gone: its members must all raise ReferenceError naming it
        Family(TolvaEngine.GameObject, goneParent, gone=True),
    ]

    class ScriptFuzz(scriptfuzz.FuzzTest):
        modules = [TolvaEngine]
        families = FAMILIES
        frame = staticmethod(tolvatest.frame)
        skip = {"Engine.stop": "ends the run"}        # members never called, with the reason

Only classes with a family row (and their bound bases' members, called on that receiver) are
called; every other class of the modules is only counted. A family may name a label to tell two
rows of one class apart. `skip` takes "Class.member" (never called), "Class.member:label" (that
hostile value not given to it) or "Class.member:folders" (no folder names given to it). Module-level functions and static methods are called when their
class (or, for functions, the module) appears in `callFunctionsOf`.

A second test of the same class checks that members reach the engine functions they name (see
run_behaviour): every setter with a getter must read back a value that differs from the one it had,
and the test file's `effects` table ("Class.member" -> a function that raises AssertionError unless
the member had its effect) gives one observable effect of members no getter reads back. `differs`
names the setters whose getters read back something else by design, with the reason.

A run counts its cases, not its seconds: it runs every case of its list, however busy the machine.
It fails when a one-call case or a fixed program never ran (after too many failures, say), or when
more than a quarter of its sequences never ran.

To rerun cases alone, set TOLVA_FUZZ_SEED to the run's seed and TOLVA_FUZZ_CASES to the cases'
names (comma-separated, as printed on failure; or "~" and a regular expression of names), and run
the test file as usual (ctest -R python.fuzz_<area>).
"""
import gc
import json
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

# The runs' parts, each a module of its own; a test file reaches them all through this one.
from scriptfuzz_values import *  # noqa: E402,F401,F403
from scriptfuzz_programs import *  # noqa: E402,F401,F403
from scriptfuzz_behaviour import *  # noqa: E402,F401,F403
from scriptfuzz_behaviour import run_behaviour  # noqa: E402
from scriptfuzz_programs import CaseBuilder  # noqa: E402
from scriptfuzz_values import CASES_VARIABLE, CHILD_VARIABLE, SEED_VARIABLE, describe, judge, sanitized  # noqa: E402


# --- running --------------------------------------------------------------------------------------

def make_value(make, receiver):
    if make == "receiver":
        return receiver
    return make()


def make_receiver(case, family):
    """What the case calls on: None for constructors, static members and module functions."""
    if family is None or case.kind in ("construct", "static"):
        return None
    return family.make()


def make_call(case, family, receiver, args):
    """Makes the case's one call; returns what it returned. The caller decides how long the
    receiver, the arguments and the result live."""
    if case.kind == "construct":
        return family.cls(*args)
    if case.kind == "static":
        return getattr(family.cls, case.member)(*args)
    if case.kind == "function":
        module_name, name = case.member.rsplit(".", 1)
        return getattr(sys.modules[module_name], name)(*args)
    if case.kind == "get":
        return getattr(receiver, case.member)
    if case.kind == "set":
        return setattr(receiver, case.member, args[0])
    return getattr(receiver, case.member)(*args)


def run_case(case, families, frame):
    """Calls once, runs a frame, drops everything and runs another; returns a failure text or None."""
    family = families[case.family] if case.family is not None else None
    receiver = None
    outcome = None
    try:
        receiver = make_receiver(case, family)
        args = [make_value(make, receiver) for _, make in case.args]
        result = make_call(case, family, receiver, args)
    except BaseException as error:
        outcome = judge(error) or judge_gone(case, family, receiver, error)
    else:
        outcome = judge_gone(case, family, receiver, None)
    try:
        outcome = run_frame(frame) or outcome
    finally:
        result = args = receiver = None
    gc.collect()
    return run_frame(frame, "the frame after dropping") or outcome


def run_frame(frame, what="the frame after the call"):
    """Runs a frame; returns a failure text when the engine's own error left it (the shipped game
    ends there) or the error means a crash. A script's own exception from its slot is its outcome."""
    try:
        frame()
    except BaseException as error:
        errors = engine_frame_errors()
        if errors or judge(error):
            return "%s raised %s" % (what, describe(error))
        return None
    errors = engine_frame_errors()
    return "%s raised %s" % (what, errors[0]) if errors else None


def engine_frame_errors():
    """The engine's own errors that left frames since last asked, as the script runner records them
    (none where the runner keeps no record)."""
    runner = sys.modules.get("tolvatest")
    take = getattr(runner, "takeFrameErrors", None)
    return list(take()) if take else []


def run_program(case, builder, frame, note=None, shared=()):
    """Runs a program case with a frame wherever it yields; returns a failure text (with the
    programs) or None. The programs of a chain run one after another on what the one before left
    (the root node object's transform, the shared meshes' boxes); a chain starts from the scene as
    the run found it, so that it runs the same alone. A carried chain drops its objects only at its
    end."""
    reset_shared_state(builder, shared)
    failures, texts = [], []
    programs = builder.programs(case, note)
    for number, program in enumerate(programs, 1):
        outcome = None
        for _ in program.run():
            outcome = run_frame(frame, "a frame after line %d" % len(program.lines))
            if outcome:
                break
            if note:
                note(None)
        if outcome or not program.carried or number == len(programs):
            program.drop()
            outcome = outcome or run_frame(frame, "the frame after dropping")
        failures += ["%s, %s" % (program.head(), text) for text in program.failures + ([outcome] if outcome else [])]
        texts.append(program.text())
        if outcome:
            break
    reset_scene_root()
    run_frame(frame)
    return "\n".join(failures + texts) if failures else None


# Boxes of the shared meshes as the run found them, by family label.
_first_boxes = {}


def reset_shared_state(builder, labels):
    """Puts the scene root back, and the boxes of the meshes made by the labelled families (a box
    belongs to the mesh file, so every later mesh of that file has it)."""
    reset_scene_root()
    for label in labels:
        mesh = builder.makers[label][0]()
        if label not in _first_boxes:
            _first_boxes[label] = mesh.getBoundingBox()
        try:
            mesh.setBoundingBox(_first_boxes[label])
        except ValueError:
            pass
        del mesh
    gc.collect()


def reset_scene_root():
    """Puts the scene's root back where it started: a program reached through a parent may move
    or scale it, and the next program must run as it would alone."""
    engine, values = sys.modules.get("TolvaEngine"), sys.modules.get("TolvaValues")
    graphics = engine.Engine.getInstance().getGraphics() if engine and values else None
    root = graphics.getRootNodeObject() if graphics else None
    if root is None:
        return
    for reset in (lambda: root.setPosition(values.Ogre.Vector3(0, 0, 0)),
                  lambda: root.setOrientation(values.Ogre.Quaternion(1, 0, 0, 0)),
                  lambda: root.setScale(values.Ogre.Vector3(1, 1, 1))):
        try:
            reset()
        except ValueError:
            pass


def judge_gone(case, family, receiver, error):
    """A member called with ordinary arguments on a handle whose object is gone must raise
    ReferenceError naming the handle's class, not the wrong-argument TypeError."""
    if family is None or not family.gone or not case.name.endswith(("(ok)", "(get)")):
        return None
    name = type(receiver).__name__
    text = str(error) if error is not None else ""
    if isinstance(error, ReferenceError) and text.startswith("The ") and "no longer exist" in text \
            and name.lower() in text.lower().replace(" ", ""):
        return None
    return "on a gone %s: %s" % (name, describe(error) if error is not None else "no error")


class FuzzTest(unittest.TestCase):
    """Subclasses set modules, families, frame and optionally the rest (see the module text)."""
    modules = []
    values_module = None
    families = []
    frame = None
    skip = {}
    # See run_behaviour.
    effects = {}
    differs = {}
    call_functions_of = ()
    batch_size = 150
    program_batch_size = 12
    parallel = 3
    # Seconds a case may go without a line or a frame before it counts as hung (a child's first
    # case also starts the engine), with room for a busy machine; three times as long under the
    # sanitizers.
    case_seconds = 30
    start_seconds = 120
    # Programs (see Program): labels of the families whose objects go under two parents (labels
    # too), the labels sequences make objects of, and how many sequences run (a fifth of them in
    # carried chains, unless carried_sequences says how many). extra_families make objects for
    # programs only.
    program_leaves = ()
    program_parents = ("GameObject", "GameObject")
    sequence_labels = ()
    sequences = 0
    carried_sequences = None
    extra_families = []
    # Fixed programs of the test's own: (name, lines); a line "frame()" runs a frame, a line
    # "assert ..." is a check whose failure fails the case.
    program_rows = ()
    # Labels of families whose meshes share their box with every mesh of the file: each chain
    # starts from the boxes the run found.
    shared_boxes = ()
    sequence_weights = {}
    sequence_strings = {}
    # The farthest world position of the program leaves' objects.
    world_bound = 1e15
    # At most this many one-call cases run (a sample drawn from the run's seed).
    max_single_cases = None

    @classmethod
    def scale(cls):
        return 3 if sanitized() else 1

    def builder(self):
        per_position = 1
        builder = CaseBuilder(self.modules, self.families, self.values_module, self.extra_strings(), self.skip,
                              per_position, set(self.call_functions_of))
        builder.add_makers(list(self.families) + list(self.extra_families))
        builder.sequence_weights = dict(self.sequence_weights)
        builder.sequence_strings = dict(self.sequence_strings)
        return builder

    def extra_strings(self):
        return ()

    def test_members_reach_the_engine_functions_they_name(self):
        if os.environ.get(CHILD_VARIABLE):
            return
        failures, covered, untested = run_behaviour(self.modules, self.families, self.effects, self.differs,
                                                    type(self).frame)
        sys.__stderr__.write("behaviour: %d members covered, %d of them by effect rows; pairs not read back: %s\n"
                             % (len(covered), len(self.effects), ", ".join(untested) or "none"))
        if failures:
            self.fail("%d members did not do what they name:\n%s"
                      % (len(failures), "\n".join("%s: %s" % failure for failure in failures)))

    def test_hostile_calls_raise_python_errors_and_never_end_the_engine(self):
        builder = self.builder()
        child = os.environ.get(CHILD_VARIABLE)
        if not child:
            sys.__stderr__.write("fuzz: seed %d (%s=%d runs the same cases again)\n"
                                 % (builder.seed, SEED_VARIABLE, builder.seed))
        carried = self.sequences // 5 if self.carried_sequences is None else self.carried_sequences
        cases = builder.build() + builder.program_cases(self.program_leaves, self.program_parents,
                                                        self.sequence_labels, self.sequences - carried,
                                                        self.program_rows, self.world_bound, carried)
        names = [case.name for case in cases]
        self.assertEqual(len(names), len(set(names)), "case names must be unique")
        if child:
            self.run_child(child, cases, builder)
            return
        chosen = os.environ.get(CASES_VARIABLE)
        if chosen and chosen.startswith("~"):
            cases = [case for case in cases if re.search(chosen[1:], case.name)]
        elif chosen:
            wanted = set(chosen.split(","))
            unknown = wanted - set(names)
            self.assertFalse(unknown, "no such cases (is %s the run's?)" % SEED_VARIABLE)
            cases = [case for case in cases if case.name in wanted]
        else:
            cases = sample_cases(cases, builder.seed, self.max_single_cases, 3 if sanitized() else 1)
        total = builder.total_callables()
        started = time.monotonic()
        failures, begun = self.run_parent(cases)
        drawn = [case for case in cases if is_sequence(case)]
        fixed = [case for case in cases if not is_sequence(case)]
        unrun_fixed = [case.name for case in fixed if case.name not in begun]
        unrun_drawn = [case.name for case in drawn if case.name not in begun]
        sys.__stderr__.write(
            "fuzz: list %08x (seed %d); %d of %d callables covered; %d of %d cases run in %.0f s: %d of %d one-call"
            " cases and fixed"
            " programs (%d hierarchies, %d deep chains, %d rows), %d of %d chains of sequences (%d programs,"
            " %d of them carried)\n"
            % (zlib.crc32("\n".join(case.name for case in cases).encode()), builder.seed, len(builder.covered),
               len(total), len(cases) - len(unrun_fixed) - len(unrun_drawn), len(cases),
               time.monotonic() - started, len(fixed) - len(unrun_fixed), len(fixed),
               sum(1 for case in fixed if case.name.startswith("hierarchy:")),
               sum(1 for case in fixed if case.name.startswith("deep:")),
               sum(1 for case in fixed if case.name.startswith("row:")),
               len(drawn) - len(unrun_drawn), len(drawn), sum(len(case.args[1]) for case in drawn),
               sum(len(case.args[1]) for case in drawn if case.args[0] == "carried")))
        # Every case of the list is run however long it takes; cases go unrun only behind many
        # failures. The sequences stand for the list while three quarters of them ran.
        if unrun_fixed:
            failures.append(("(unrun)", "%d one-call cases and fixed programs never ran: %s"
                             % (len(unrun_fixed), ", ".join(unrun_fixed[:20]))))
        if len(unrun_drawn) > len(drawn) // 4:
            failures.append(("(unrun)", "%d of %d chains of sequences never ran" % (len(unrun_drawn), len(drawn))))
        if failures:
            lines = ["%s: %s" % (name, text.rstrip()) for name, text in failures]
            lines.append("rerun alone: %s=%d %s='%s'" % (SEED_VARIABLE, builder.seed, CASES_VARIABLE,
                                                        ",".join(name for name, _ in failures if name != "(unrun)")))
            self.fail("%d hostile calls failed (seed %d):\n%s" % (len(failures), builder.seed, "\n".join(lines)))

    # The parent: batches in children, crashes and hangs named by the last case begun.
    def run_parent(self, cases):
        """Runs the cases; returns the failures and the names of the cases begun."""
        scale = self.scale()
        # Programs take far longer than one call: they go first, in smaller batches, so that the
        # children finish together.
        programs = [i for i, case in enumerate(cases) if case.kind == "program"]
        singles = [i for i, case in enumerate(cases) if case.kind != "program"]
        queue = [programs[i:i + self.program_batch_size] for i in range(0, len(programs), self.program_batch_size)]
        queue += [singles[i:i + self.batch_size] for i in range(0, len(singles), self.batch_size)]
        running, failures, begun = [], [], set()
        workdir = tempfile.mkdtemp(prefix="scriptfuzz-")
        serial = 0
        while queue or running:
            while queue and len(running) < self.parallel:
                serial += 1
                running.append(self.start_child(workdir, serial, [cases[i].name for i in queue.pop(0)]))
            time.sleep(0.05)
            for job in list(running):
                status = job["process"].poll()
                done = read_lines(job["progress"])
                now = time.monotonic()
                # A program's lines and frames are progress too: a chain of programs is one case.
                lines = sum(os.path.getsize(job[key]) for key in ("program", "beat") if os.path.exists(job[key]))
                if len(done) != job["seen"] or lines != job["lines"]:
                    job["seen"], job["lines"], job["last"] = len(done), lines, now
                limit = (self.start_seconds if job["seen"] == 0 else self.case_seconds) * scale
                hung = status is None and now - job["last"] > limit
                if status is None and not hung:
                    continue
                if hung:
                    job["process"].send_signal(signal.SIGKILL)
                    job["process"].wait()
                running.remove(job)
                report = read_json(job["report"])
                failures += [(name, text) for name, text in report.get("failures", [])]
                begun.update(done)
                if report.get("finished", False) and status == 0:
                    continue
                if not done:
                    failures.append((job["cases"][0], "the child engine ended before any case (status %s):\n%s"
                                     % (status, tail(job["stderr"]))))
                    continue
                culprit = done[-1]
                what = "hung" if hung else "ended the engine (status %s)" % status
                if report.get("finished"):
                    culprit = "(after the last case, at engine end)"
                program = ""
                if culprit.startswith(PROGRAM_PREFIXES):
                    program = "\n    program (%s), up to the line that did it:\n%s" % (
                        culprit, "".join("        " + line for line in open(job["program"]).readlines()))
                failures.append((culprit, "%s:\n%s%s" % (what, tail(job["stderr"]), program)))
                rest = job["cases"][len(done):]
                if rest and len(failures) < 40:
                    queue.insert(0, [names_index(cases, name) for name in rest])
        return failures, begun

    def start_child(self, workdir, serial, names):
        paths = {key: os.path.join(workdir, "%d.%s" % (serial, key))
                 for key in ("job", "progress", "report", "stderr", "program", "beat")}
        with open(paths["job"], "w") as job:
            json.dump({"cases": names, "progress": paths["progress"], "report": paths["report"],
                       "program": paths["program"], "beat": paths["beat"]}, job)
        for key in ("progress", "program", "beat"):
            open(paths[key], "w").close()
        env = dict(os.environ)
        env[CHILD_VARIABLE] = paths["job"]
        env.pop(CASES_VARIABLE, None)
        script = sys.modules[type(self).__module__].__file__
        with open(paths["stderr"], "w") as err:
            process = subprocess.Popen([os.readlink("/proc/self/exe"), script], stdout=subprocess.DEVNULL,
                                       stderr=err, env=env)
        return {"process": process, "cases": names, "progress": paths["progress"], "report": paths["report"],
                "stderr": paths["stderr"], "program": paths["program"], "beat": paths["beat"], "seen": 0, "lines": 0,
                "last": time.monotonic()}

    # The child: runs its cases in order, noting each before it begins.
    def run_child(self, job_path, cases, builder):
        with open(job_path) as job_file:
            job = json.load(job_file)
        by_name = {case.name: case for case in cases}
        failures = []
        # The boxes as the engine loaded them, before any case changes them.
        reset_shared_state(builder, self.shared_boxes)
        with open(job["progress"], "a") as progress:
            for name in job["cases"]:
                progress.write(name + "\n")
                progress.flush()
                if by_name[name].kind == "program":
                    open(job["program"], "w").close()
                    text = run_program(by_name[name], builder, type(self).frame,
                                       lambda line: append_line(job["program"] if line is not None else job["beat"],
                                                                line or ""), self.shared_boxes)
                else:
                    text = run_case(by_name[name], self.families, type(self).frame)
                if text:
                    failures.append((name, text))
                with open(job["report"], "w") as report:
                    json.dump({"failures": failures, "finished": False}, report)
        with open(job["report"], "w") as report:
            json.dump({"failures": failures, "finished": True}, report)


PROGRAM_PREFIXES = ("sequence:", "carried:", "hierarchy:", "deep:", "row:")


def is_sequence(case):
    """Whether the case is a chain of seeded sequences (the part of a run drawn from its seed)."""
    return case.kind == "program" and case.args[0] in ("sequence", "carried")


def sample_cases(cases, seed, max_single_cases, part):
    """The cases a run takes from its list: every fixed program, at most max_single_cases one-call
    cases, and of those and of the sequences one in part, drawn from the seed, in list order."""
    draw = random.Random(seed)
    singles = [index for index, case in enumerate(cases) if case.kind != "program"]
    chains = [index for index, case in enumerate(cases) if is_sequence(case)]
    if max_single_cases is not None and len(singles) > max_single_cases:
        singles = draw.sample(singles, max_single_cases)
    kept = set(index for index, case in enumerate(cases) if case.kind == "program" and not is_sequence(case))
    for group in (singles, chains):
        kept.update(draw.sample(group, (len(group) + part - 1) // part))
    return [case for index, case in enumerate(cases) if index in kept]


def append_line(path, line):
    with open(path, "a") as out:
        out.write(line + "\n")


def names_index(cases, name):
    for index, case in enumerate(cases):
        if case.name == name:
            return index
    raise KeyError(name)


def read_lines(path):
    try:
        with open(path) as f:
            return [line.rstrip("\n") for line in f if line.endswith("\n")]
    except OSError:
        return []


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def tail(path, lines=15):
    """The end of a child's standard error without the engine log's coloured lines (but its errors:
    a library's failed assertion is logged)."""
    try:
        with open(path, errors="replace") as f:
            read = [(line, re.sub(r"\x1b\[[0-9;]*m", "", line)) for line in f.readlines()]
            kept = [clean for line, clean in read if ("\x1b[" not in line or "Error:" in clean) and clean.strip()]
    except OSError:
        return ""
    return "".join("    | " + line for line in kept[-lines:])
