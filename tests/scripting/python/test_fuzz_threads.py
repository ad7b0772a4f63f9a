"""Script threads calling the engine while it emits: each program has the main thread emit on listener
holders and signals, run frames in which collisions and schedules are reported, and connect and cut
listeners, while threads (some started from inside those emissions) emit, connect, disconnect, make,
read, schedule and let go engine objects, print and compute with vectors, with the interpreter
switching threads as often as it can. A program fails when the engine crashes, aborts or hangs, when
an engine call of a thread does anything but raise RuntimeError ("The engine can only be called from
its main thread."), when a holder, handle, signal or geometry ends otherwise than the main thread's
own calls left it, when a listener hears anything on another thread, when a vector computes wrongly
in a thread, or when, after the threads ended and a frame ran, a thread's print is missing from the
log or an object a thread let go is not deleted, on the main thread.

Programs run in batches in child engines (scriptfuzz's parent and children). Each run draws its
programs from a seed of its own, printed first; TOLVA_FUZZ_SEED replays the programs (not the
threads' timing) and TOLVA_FUZZ_CASES="threads:N,..." reruns some alone. Under the sanitizer build
a third of the programs runs."""
import gc
import json
import os
import random
import sys
import threading
import time
import unittest
import weakref
from collections import namedtuple

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import TolvaEngine
import tolvatest
from TolvaEngine import MovableObject, ScheduleListener, SinglePhysical, TolvaSingleton
from TolvaValues.Ogre import Vector3

import scriptfuzz

REFUSED = "The engine can only be called from its main thread."
PROGRAMS = 1500
PREFIX = "threads:"
# A crash or hang names the program and prints its lines (scriptfuzz does so for its own programs).
if PREFIX not in scriptfuzz.PROGRAM_PREFIXES:
    scriptfuzz.PROGRAM_PREFIXES += (PREFIX,)

Case = namedtuple("Case", "name kind args")
THREAD_OPS = ["emit", "connect", "cut", "holdercut", "signal", "collide", "read", "make", "schedule", "engine",
              "value", "print", "drop", "yield"]
MAIN_OPS = ["emit", "frame", "start", "join", "connect", "cut", "handoff", "signal"]
# "yield" lets the threads run while the listener is inside its emission.
EAR_ACTIONS = ["none", "busy", "yield", "yield", "start", "join", "connect", "cut", "nested"]


class Reminder(ScheduleListener):
    def scheduled(self):
        pass


def physics():
    return TolvaSingleton.getInstance().getPhysics()


def draw_program(seed, index):
    """The program's lines: its threads' op lists, its ears' actions and the main thread's steps."""
    draw = random.Random("%d:%d" % (seed, index))
    threads = draw.randint(1, 4)
    lines = ["thread %d: %s" % (t, " ".join(draw.choice(THREAD_OPS) for _ in range(draw.randint(50, 200))))
             for t in range(threads)]
    lines.append("ears: " + " ".join(draw.choice(EAR_ACTIONS) for _ in range(8)))
    lines += ["main: %s %d" % (draw.choice(MAIN_OPS), draw.randrange(1000)) for _ in range(draw.randint(30, 120))]
    return lines


class World:
    """What one program runs on, and the main thread's own account of what it changed."""

    def __init__(self, lines, note):
        self.note = note
        self.main = threading.get_ident()
        self.failures = []
        self.threads, self.ear_actions, self.ear_count = [], [], 0
        for line in lines:
            head, _, ops = line.partition(": ")
            if head.startswith("thread"):
                self.threads.append(threading.Thread(target=self.thread_body, args=(int(head.split()[1]), ops.split()),
                                                     daemon=True))
            elif head == "ears":
                self.ear_actions = ops.split()
        self.holders = [tolvatest.WatchedHolder(), tolvatest.WatchedHolder()]
        self.signal = tolvatest.TestSignal()
        self.signal_hits = []
        self.signal_connection = self.signal.connect(lambda: self.signal_hits.append(threading.get_ident()))
        self.handles = []  # [holder index, handle, whether the main thread left it connected]
        self.spares = [self.ear() for _ in range(6)]
        self.reminder = Reminder()
        self.geometries = [physics().createSphereGeometry(0.5) for _ in range(3)]
        physics().setGravity(Vector3(0, -9.81, 0))
        self.slab = SinglePhysical(physics().createBoxGeometry(Vector3(20, 1, 20)))
        self.slab.setPosition(Vector3(0, -0.5, 0))
        self.ball = MovableObject(physics().createSphereGeometry(0.5), 1.0)
        self.ball.setPosition(Vector3(0, 0.6, 0))
        self.collisions = self.ball.eventCollision().connect(
            lambda partner, contact: self.heard_on(threading.get_ident(), "a collision slot"))
        self.handoff, self.watched, self.deleted_on, self.printed = [], [], [], []

    def heard_on(self, ident, what):
        if ident != self.main:
            self.failures.append("%s heard on another thread" % what)

    def ear(self):
        world = self
        self.ear_count += 1
        number = self.ear_count

        class Ear(tolvatest.Listener):
            def notify(self, value):
                world.heard_on(threading.get_ident(), "a holder's listener")
                world.ear_acts(number, value)

        return Ear()

    # --- the main thread's part ------------------------------------------------------------------
    def ear_acts(self, number, value):
        action = self.ear_actions[(number + value) % len(self.ear_actions)] if self.ear_actions else "none"
        if action == "busy":
            sum(range(2000))
        elif action == "yield":
            time.sleep(0.0001)
        elif action == "start":
            self.start(value)
        elif action == "join":
            self.join(value)
        elif action == "connect":
            self.connect(value)
        elif action == "cut":
            self.cut(value)
        elif action == "nested" and value % 3 == 0:
            self.holders[(number + 1) % 2].notifyAll(value + 1)

    def start(self, value):
        waiting = [thread for thread in self.threads if thread.ident is None]
        if waiting:
            waiting[value % len(waiting)].start()

    def join(self, value):
        running = [thread for thread in self.threads if thread.ident is not None]
        if running:
            running[value % len(running)].join()

    def connect(self, value):
        if self.spares:
            holder = value % 2
            self.handles.append([holder, self.holders[holder].connect(self.spares.pop()), True])

    def cut(self, value):
        connected = [entry for entry in self.handles if entry[2]]
        if connected:
            entry = connected[value % len(connected)]
            entry[1].disconnect()
            entry[2] = False

    def step(self, op, value):
        self.note("main: %s %d" % (op, value))
        if op == "emit":
            self.holders[value % 2].notifyAll(value)
        elif op == "frame":
            tolvatest.frame(0.02)
        elif op == "start":
            self.start(value)
        elif op == "join":
            self.join(value)
        elif op == "connect":
            self.connect(value)
        elif op == "cut":
            self.cut(value)
        elif op == "handoff":
            made = SinglePhysical(physics().createSphereGeometry(0.25)) if value % 2 else self.ear()
            self.watched.append(weakref.ref(made, lambda ref: self.deleted_on.append(threading.get_ident())))
            self.handoff.append(made)
        elif op == "signal":
            tolvatest.emitSignal(self.signal)

    # --- a thread's part --------------------------------------------------------------------------
    def thread_body(self, number, ops):
        for step, op in enumerate(ops):
            # Snapshots: the main thread changes these lists while the thread runs.
            handles, spares = list(self.handles), list(self.spares)
            handle = handles[step % len(handles)][1] if handles else None
            spare = spares[step % len(spares)] if spares else None
            refusable = {
                "emit": lambda: self.holders[step % 2].notifyAll(-1),
                "connect": lambda: self.holders[step % 2].connect(spare),
                "cut": lambda: handle.disconnect(),
                "holdercut": lambda: self.holders[step % 2].disconnect(handle),
                "signal": lambda: self.signal.connect(lambda: None),
                "collide": lambda: self.ball.eventCollision(),
                "read": lambda: self.ball.getPosition(),
                "make": lambda: SinglePhysical(self.geometries[step % len(self.geometries)]),
                "schedule": lambda: TolvaSingleton.getInstance().getTime().addSchedule(0.0, self.reminder),
                "engine": TolvaSingleton.getInstance,
            }
            if (op in ("cut", "holdercut") and handle is None) or (op == "connect" and spare is None):
                continue
            try:
                if op in refusable:
                    try:
                        refusable[op]()
                        self.failures.append("thread %d %s %d: the engine took the call" % (number, op, step))
                    except RuntimeError as error:
                        if str(error) != REFUSED:
                            self.failures.append("thread %d %s %d: %s" % (number, op, step, error))
                elif op == "value":
                    if (Vector3(step, 1, 2) + Vector3(1, 1, 1)) != Vector3(step + 1, 2, 3):
                        self.failures.append("thread %d value %d: a wrong sum" % (number, step))
                elif op == "print":
                    text = "thread %d step %d of %x" % (number, step, id(self))
                    print(text)
                    self.printed.append(text)
                elif op == "drop" and self.handoff:
                    self.handoff.pop()
                elif op == "yield":
                    time.sleep(0)
            except Exception as error:  # an engine call that raised anything else
                self.failures.append("thread %d %s %d: %s: %s" % (number, op, step, type(error).__name__, error))

    def finish(self):
        for thread in self.threads:
            if thread.ident is None:
                thread.start()
        for thread in self.threads:
            thread.join()
        self.handoff.clear()
        tolvatest.frame(0.02)
        for holder in range(2):
            mine = [entry for entry in self.handles if entry[0] == holder and entry[2]]
            if self.holders[holder].getSize() != len(mine):
                self.failures.append("holder %d holds %d listeners, the main thread left %d"
                                     % (holder, self.holders[holder].getSize(), len(mine)))
        for holder, handle, connected in self.handles:
            if handle.isConnected() != connected:
                self.failures.append("a handle the main thread left %s is %s" % (
                    "connected" if connected else "cut", "connected" if handle.isConnected() else "cut"))
        if tolvatest.countSlots(self.signal) != 1 or any(ident != self.main for ident in self.signal_hits):
            self.failures.append("the signal has %d slots or was emitted on another thread"
                                 % tolvatest.countSlots(self.signal))
        try:
            taken = any(geometry.isOwned() for geometry in self.geometries)
        except ReferenceError:  # the taker has gone with it
            taken = True
        if taken:
            self.failures.append("a thread's SinglePhysical took a geometry")
        log = tolvatest.getLogTail()
        missing = [text for text in self.printed[-20:] if text not in log]
        if missing:
            self.failures.append("thread prints missing from the log: %s" % missing[:3])
        if any(ref() is not None for ref in self.watched):
            self.failures.append("an object let go by a thread was not deleted after a frame")
        if any(ident != self.main for ident in self.deleted_on):
            self.failures.append("an object let go by a thread was deleted on that thread")

    def clear(self):
        """Cuts what keeps the program's objects alive beyond it (connections keep their listeners)."""
        for entry in self.handles:
            entry[1].disconnect()
        self.collisions.disconnect()
        self.signal_connection.disconnect()
        self.__dict__.clear()


def run_program(lines, note):
    world = World(lines, note)
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        for line in lines:
            if line.startswith("main: "):
                op, value = line[len("main: "):].split()
                world.step(op, int(value))
    finally:
        sys.setswitchinterval(interval)
    try:
        world.finish()
    except Exception as error:
        world.failures.append("looking at what the threads left raised %s: %s" % (type(error).__name__, error))
    failures = world.failures
    # The program's objects go on the main thread, before the next program starts.
    world.clear()
    gc.collect()
    tolvatest.frame(0.02)
    return failures


class ThreadFuzz(scriptfuzz.FuzzTest):
    test_members_reach_the_engine_functions_they_name = None
    test_hostile_calls_raise_python_errors_and_never_end_the_engine = None
    program_batch_size = 20

    def cases(self):
        return [Case("%s%d" % (PREFIX, index), "program", ("threads", index)) for index in range(PROGRAMS)]

    def test_threads_calling_the_engine_during_emissions_are_refused_and_never_end_it(self):
        seed = scriptfuzz.run_seed()
        cases = self.cases()
        child = os.environ.get(scriptfuzz.CHILD_VARIABLE)
        if child:
            self.run_child(child, cases, seed)
            return
        sys.__stderr__.write("fuzz: seed %d (%s=%d runs the same programs again)\n"
                             % (seed, scriptfuzz.SEED_VARIABLE, seed))
        chosen = os.environ.get(scriptfuzz.CASES_VARIABLE)
        if chosen:
            cases = [case for case in cases if case.name in set(chosen.split(","))]
        elif scriptfuzz.sanitized():
            cases = sorted(random.Random(seed).sample(cases, len(cases) // 3), key=lambda case: case.args[1])
        started = time.monotonic()
        failures, begun = self.run_parent(cases)
        unrun = [case.name for case in cases if case.name not in begun]
        sys.__stderr__.write("fuzz: %d of %d thread programs run in %.0f s (seed %d)\n"
                             % (len(cases) - len(unrun), len(cases), time.monotonic() - started, seed))
        if unrun:
            failures.append(("(unrun)", "%d programs never ran: %s" % (len(unrun), ", ".join(unrun[:20]))))
        if failures:
            lines = ["%s: %s" % (name, text.rstrip()) for name, text in failures]
            lines.append("rerun alone: %s=%d %s='%s'" % (
                scriptfuzz.SEED_VARIABLE, seed, scriptfuzz.CASES_VARIABLE,
                ",".join(name for name, _ in failures if name != "(unrun)")))
            self.fail("%d thread programs failed (seed %d):\n%s" % (len(failures), seed, "\n".join(lines)))

    def run_child(self, job_path, cases, seed):
        job = scriptfuzz.read_json(job_path)
        by_name = {case.name: case for case in cases}
        failures = []
        with open(job["progress"], "a") as progress:
            for name in job["cases"]:
                progress.write(name + "\n")
                progress.flush()
                lines = draw_program(seed, by_name[name].args[1])
                open(job["program"], "w").close()
                for line in lines:
                    if not line.startswith("main: "):
                        scriptfuzz.append_line(job["program"], line)
                found = run_program(lines, lambda line: scriptfuzz.append_line(job["program"], line))
                if found:
                    failures.append((name, "\n".join(found[:10]) + "\n    program:\n" +
                                     "".join("        %s\n" % line for line in lines)))
                with open(job["report"], "w") as report:
                    json.dump({"failures": failures, "finished": False}, report)
        with open(job["report"], "w") as report:
            json.dump({"failures": failures, "finished": True}, report)


if __name__ == "__main__":
    unittest.main()
