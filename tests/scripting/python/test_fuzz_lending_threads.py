# engine: window, game media
"""Seeded programs of script threads that let engine objects go and collect while engines end and
restart. In each life the main thread makes objects of classes scripts make (scene objects, meshes,
physical objects, play spheres, sounds, listeners, script subclasses whose finalisers call the
engine) and hands them to daemon threads, which drop them (collecting between drops or not) at once,
after a chosen frame, or when the engine's end begins (an event its exit functions set and wait on);
some put them in a cycle with an object whose finaliser holds the thread's collection up until the
next engine has started. A case fails when the engine crashes, aborts or hangs, when a finaliser of
an engine class runs on another thread or its engine call raises anything but ReferenceError (its
object cut loose with its engine), or when an object let go is still alive once the threads that let
it go ended, a frame ran and the main thread collected.

Each case is one child engine that lives two to four lives; its program comes from the case's seed,
drawn from the run's (printed first; TOLVA_FUZZ_SEED replays the run, TOLVA_FUZZ_CASES=3,7 runs
those cases alone); the threads' timing is not replayed. Under the sanitizer build a third of the
cases runs. A failing case is printed with its program."""
import atexit
import gc
import json
import os
import random
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import weakref

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scriptfuzz  # noqa: E402
import Spindlewake  # noqa: E402
import TolvaEngine as E  # noqa: E402
import tolvatest  # noqa: E402
from TolvaValues.Ogre import Vector3  # noqa: E402

CASE_VARIABLE = "TOLVA_LENDING_THREADS_CASE"
CASES = 45
SHORT_TONE = os.path.abspath("../tests/sounds/tone-mono-short.ogg")
# When a thread lets its objects go: at once, after the life's chosen frame, as the engine's end
# begins, or in a collection held up across the end (never in the last life: no engine follows).
WHENS = ("now", "frame", "end", "held")


def physics():
    return E.TolvaSingleton.getInstance().getPhysics()


def kept_state():
    """What the lives of a case share, kept in a library module: the scripts' own modules are
    emptied at each engine's end."""
    return sys.__dict__.setdefault("_lending_threads_fuzz", {
        "main": threading.get_ident(), "records": [], "held": [], "threads": [], "watches": [], "finalised": [],
        "names": 0})


def unique(state, name):
    state["names"] += 1
    return "%s %d" % (name, state["names"])


# A kind of object: its class and what its constructor takes.
KINDS = {
    "transform": (E.TransformObject, lambda state: ()),
    "mesh": (E.MeshObject, lambda state: (unique(state, "let go mesh"), "TestPanel.mesh")),
    "single": (E.SinglePhysical, lambda state: (physics().createBoxGeometry(Vector3(1, 1, 1)),)),
    "movable": (E.MovableObject, lambda state: (physics().createSphereGeometry(0.5), 1.0)),
    "sphere": (Spindlewake.PlaySphere, lambda state: (unique(state, "let go sphere"), "play_sphere.mesh")),
    "sound": (E.Sound, lambda state: (unique(state, "let go sound"), SHORT_TONE)),
    "listener": (E.Sound_Listener, lambda state: ()),
}
# The kinds whose objects may come as a script subclass with a finaliser calling the engine.
FINALISED = set(KINDS) - {"listener"}


def draw_program(seed):
    """Per life: its threads (when each lets go, whether it collects between drops, its objects as
    (kind, with a finaliser)), its frames and the frame after which the frame's threads let go."""
    draw = random.Random(seed)
    lives = []
    for life in range(draw.randint(2, 4)):
        threads = []
        for _ in range(draw.randint(1, 3)):
            kinds = draw.choices(sorted(KINDS), k=draw.randint(1, 4))
            threads.append((draw.choice(WHENS), draw.random() < 0.5,
                            [(kind, kind in FINALISED and draw.random() < 0.4) for kind in kinds]))
        frames = draw.randint(1, 5)
        lives.append({"threads": threads, "frames": frames, "signal": draw.randrange(frames)})
    lives[-1]["threads"] = [(when if when != "held" else "end", collect, objects)
                            for when, collect, objects in lives[-1]["threads"]]
    return lives


def program_text(lives):
    lines = []
    for number, life in enumerate(lives):
        threads = ["%s%s: %s" % (when, " collecting" if collect else "",
                                 ", ".join(kind + (" finalised" if finalised else "") for kind, finalised in objects))
                   for when, collect, objects in life["threads"]]
        lines.append("        life %d, %d frames, signal after %d; %s\n"
                     % (number, life["frames"], life["signal"], "; ".join(threads)))
    return "".join(lines)


def finalised_class(base, records, made):
    """A script subclass whose finaliser calls its engine object and notes the thread and outcome."""
    def __del__(self, records=records, ident=threading.get_ident, made=made):
        try:
            self.getPosition()
            outcome = "ok"
        except Exception as error:
            outcome = "%s: %s" % (type(error).__name__, error)
        records.append((made, ident(), outcome))
    return type("Finalised" + base.__name__, (base,), {"__del__": __del__})


class _HoldUp:
    """Holds up the collection of a thread that finds it until the next engine has started. One
    collection runs at a time: a thread's that came meanwhile leaves the cycle to a later one, and
    the main thread's is never held up."""

    def __init__(self, reached, resume, main):
        self.reached, self.resume, self.main = reached, resume, main

    def __del__(self, ident=threading.get_ident):
        self.reached.set()
        if ident() != self.main:
            self.resume.wait()


# What a thread uses is bound as it starts: the end of an engine empties this module's names.
def let_go(box, trigger, collect, held_up, reached, resume, main, collect_garbage=gc.collect, sleep=time.sleep,
           HoldUp=_HoldUp):
    objects = box.pop()
    if trigger:
        trigger.wait()
    if held_up:
        cycle = [objects, HoldUp(reached, resume, main)]
        cycle.append(cycle)
        del objects, cycle
        collect_garbage()
    else:
        while objects:
            objects.pop()
            if collect:
                collect_garbage()
            sleep(0)
    reached.set()


def judge(state, chosen):
    """Hands over and collects, then judges what was let go by the chosen threads ((life, when) of
    their objects): each is gone, and each finaliser ran once, on the main thread, and found its
    object's engine part or ReferenceError."""
    tolvatest.frame(0.01)
    gc.collect()
    tolvatest.frame(0.01)
    failures = []
    for key in ("watches", "records", "finalised"):
        # In place: the finalisers hold the list of records.
        judged = [entry for entry in state[key] if chosen(*entry[0])]
        state[key][:] = [entry for entry in state[key] if not chosen(*entry[0])]
        if key == "watches":
            failures += ["made in life %d, let go %s, still alive: %s" % (made + (label,))
                         for made, label, watch in judged if watch() is not None]
        elif key == "records":
            records = judged
            failures += ["a finaliser of life %d ran on %s: %s" % (
                made[0], "the main thread" if ident == state["main"] else "another thread", outcome)
                for made, ident, outcome in judged
                if ident != state["main"] or not (outcome == "ok" or outcome.startswith("ReferenceError"))]
        elif len(records) != len(judged):
            failures.append("%d finalisers ran, %d were due" % (len(records), len(judged)))
    return failures


def run_life(seed, report):
    generation = tolvatest.getEngineGeneration()
    lives = draw_program(seed)
    state = kept_state()
    failures = []
    if generation:
        # Held-up collections of the life before go on now; every earlier thread has ended then.
        for resume, thread in state["held"] + state["threads"]:
            resume.set()
            thread.join()
        state["held"], state["threads"] = [], []
        failures += judge(state, lambda life, when: life < generation)
    life = lives[generation]
    frame_event, end_event, at_end, early = threading.Event(), threading.Event(), [], []
    for when, collect, objects in life["threads"]:
        made = []
        for kind, finalised in objects:
            cls, arguments = KINDS[kind]
            if finalised:
                cls = finalised_class(cls, state["records"], (generation, when))
            made.append(cls(*arguments(state)))
            state["watches"].append(((generation, when), kind, weakref.ref(made[-1])))
            if finalised:
                state["finalised"].append(((generation, when),))
        reached, resume = threading.Event(), threading.Event()
        trigger = {"now": None, "frame": frame_event, "end": end_event, "held": end_event}[when]
        thread = threading.Thread(target=let_go, daemon=True,
                                  args=([made], trigger, collect, when == "held", reached, resume, state["main"]))
        del made
        thread.start()
        if when in ("end", "held"):
            at_end.append(reached)
        (state["held"] if when == "held" else state["threads"]).append((resume, thread))
        if when in ("now", "frame"):
            early.append(thread)
    for frame in range(life["frames"]):
        tolvatest.frame(0.02)
        if frame == life["signal"]:
            frame_event.set()
    atexit.register(lambda: (end_event.set(), [reached.wait() for reached in at_end]))
    if generation == len(lives) - 1:
        # No engine follows the last: what its threads let go before its end is judged now.
        for thread in early:
            thread.join()
        failures += judge(state, lambda life, when: life == generation and when in ("now", "frame"))
    with open(report, "a") as out:
        out.write(json.dumps({"life": generation, "failures": failures}) + "\n")
    if generation < len(lives) - 1:
        class Restart(E.ScheduleListener):
            def scheduled(self):
                E.TolvaSingleton.getInstance().stop(True)

        restart = Restart()
        E.TolvaSingleton.getInstance().getTime().addSchedule(0.0, restart)
        tolvatest.runMainLoop()
    return failures


class ThreadsAtTheEngineEndFuzz(unittest.TestCase):
    def test_threads_letting_engine_objects_go_as_engines_end_never_reach_the_next_engine(self):
        child = os.environ.get(CASE_VARIABLE)
        if child:
            seed, report = child.split(":", 1)
            self.assertEqual([], run_life(int(seed), report))
            return
        run_seed = scriptfuzz.run_seed()
        sys.__stderr__.write("fuzz: seed %d (%s=%d runs the same cases again)\n"
                             % (run_seed, scriptfuzz.SEED_VARIABLE, run_seed))
        draw = random.Random(run_seed)
        seeds = [draw.getrandbits(48) for _ in range(CASES)]
        chosen = os.environ.get(scriptfuzz.CASES_VARIABLE)
        if chosen:
            indices = [int(index) for index in chosen.split(",")]
        else:
            part = 3 if scriptfuzz.sanitized() else 1
            indices = sorted(draw.sample(range(CASES), (CASES + part - 1) // part))
        started = time.monotonic()
        failures = run_cases(tempfile.mkdtemp(prefix="lendingthreads-"), indices, seeds)
        sys.__stderr__.write("fuzz: %d cases (%d lives) in %.0f s\n" % (
            len(indices), sum(len(draw_program(seeds[i])) for i in indices), time.monotonic() - started))
        if failures:
            self.fail("%d cases failed (seed %d; rerun alone: %s=%d %s=%s):\n%s" % (
                len(failures), run_seed, scriptfuzz.SEED_VARIABLE, run_seed, scriptfuzz.CASES_VARIABLE,
                ",".join(str(index) for index, _ in failures), "\n".join(text for _, text in failures)))


def run_cases(workdir, indices, seeds, parallel=3):
    # A case that makes no progress for this long has hung (the sanitizer build runs slower).
    limit = 120 * (3 if scriptfuzz.sanitized() else 1)
    queue, running, failures = list(indices), [], []
    while queue or running:
        while queue and len(running) < parallel:
            index = queue.pop(0)
            report = os.path.join(workdir, "%d.report" % index)
            errors = open(os.path.join(workdir, "%d.stderr" % index), "w")
            env = dict(os.environ, **{CASE_VARIABLE: "%d:%s" % (seeds[index], report)})
            process = subprocess.Popen([os.readlink("/proc/self/exe"), os.path.abspath(__file__)],
                                       stdout=subprocess.DEVNULL, stderr=errors, env=env)
            running.append((index, process, report, errors, time.monotonic()))
        time.sleep(0.05)
        for job in list(running):
            index, process, report, errors, begun = job
            hung = process.poll() is None and time.monotonic() - begun > limit
            if process.poll() is None and not hung:
                continue
            if hung:
                process.kill()
                process.wait()
            running.remove(job)
            errors.close()
            lives = [json.loads(line) for line in scriptfuzz.read_lines(report)]
            texts = [text for life in lives for text in life["failures"]]
            expected = len(draw_program(seeds[index]))
            if hung or process.returncode != 0 or texts or len(lives) != expected:
                what = "hung" if hung else "status %s after %d of %d lives" % (process.returncode, len(lives), expected)
                failures.append((index, "case %d (%s):\n%s%s    program:\n%s" % (
                    index, what, "".join("    %s\n" % text for text in texts), scriptfuzz.tail(errors.name),
                    program_text(draw_program(seeds[index])))))
    return failures


if __name__ == "__main__":
    unittest.main()
