# engine: window
"""Seeded programs that keep handles, objects, connections, listeners and logging handlers in
Python's own modules and in threads while the engine restarts, and use and drop them in later lives:
what an ended engine left behind raises ReferenceError naming what is gone, logging reaches the log
of the engine that runs now, and nothing crashes, aborts or hangs the engine. They also leave thread
pools, event loops, watcher threads, audit hooks, profile and trace functions before restarts and
before the end: each life's end stops its pools and watchers, its hooks end with it, and every life
starts as the first did.

Each case is one child engine (the runner started again on the same display) that lives two to
twenty lives. Its program is drawn from the case's seed, which comes from the run's seed (printed
first; TOLVA_FUZZ_SEED replays the run, TOLVA_FUZZ_CASES=3,7 runs those cases of it alone); the
threads' timing is not replayed. Cases are drawn until they hold LIVES lives; under the sanitizer
build a seeded third of them runs. A failing case is printed with its program."""
import asyncio
import builtins
import collections
import concurrent.futures
import functools
import gc
import json
import logging
import os
import random
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scriptfuzz  # noqa: E402
import TolvaEngine as E  # noqa: E402
import tolvatest  # noqa: E402
from TolvaValues.Ogre import Vector3  # noqa: E402

CASE_VARIABLE = "TOLVA_RESTART_FUZZ_CASE"
# Lives a run's cases hold together (about 35 s on a busy machine).
LIVES = 200
# Python's own modules a script may keep things in; "thread" is a daemon thread that holds the
# thing until a later life lets it go.
PLACES = ("collections", "logging", "sys", "json", "functools", "thread")
PLACE_MODULES = {"collections": collections, "logging": logging, "sys": sys, "json": json, "functools": functools}


def engine():
    return E.TolvaSingleton.getInstance()


def ground():
    slab = E.SinglePhysical(engine().getPhysics().createBoxGeometry(Vector3(20, 1, 20)))
    slab.setPosition(Vector3(0, -0.5, 0))
    return slab


def ball():
    made = E.MovableObject(engine().getPhysics().createSphereGeometry(0.5), 1.0)
    made.setPosition(Vector3(0, 1, 0))
    return made


class Slot:
    """A slot or listener that uses what it was given, as a script's slots do."""
    def __init__(self, held=None):
        self.held = held

    def __call__(self, *handed):
        for item in handed:
            getattr(item, "getPosition", lambda: None)()


class Listener(E.CollisionListener):
    def collision(self, partner, contact):
        partner.getPosition()


class Scheduled(E.ScheduleListener):
    def scheduled(self):
        pass


class EngineHandler(logging.Handler):
    """A logging handler that reaches an engine object on every record."""
    def __init__(self, thing):
        super().__init__()
        self.thing = thing

    def emit(self, record):
        # As the library's handlers do: a failing handler reports and lets the program go on.
        try:
            self.thing.getPosition()
        except Exception:
            self.handleError(record)


def keep_handler(stream):
    handler = logging.StreamHandler(stream)
    logging.getLogger("fuzz.restarts").addHandler(handler)
    return handler


def log_line(marker):
    logging.getLogger("fuzz.restarts").warning(marker)
    logging.getLogger().warning(marker)
    return marker


# Read by the hooks below: emptied at every end, so that a hook of an ended life raises if called.
HOOKED = {"calls": 0}


def pool():
    made = concurrent.futures.ThreadPoolExecutor(max_workers=2)
    made.submit(int).result()
    return made


def event_loop():
    loop = asyncio.new_event_loop()
    loop.run_until_complete(loop.run_in_executor(None, int))
    return loop


def watcher():
    def watch():
        while threading.main_thread().is_alive():
            time.sleep(0.005)

    thread = threading.Thread(target=watch)
    thread.start()
    return thread


def audit_hook():
    heard = [0]

    def hook(event, arguments):
        HOOKED["calls"] += 1
        heard[0] += 1
    sys.addaudithook(hook)
    return heard


def hook_function(install, reads_module=True):
    def hook(frame, event, argument):
        if reads_module:
            HOOKED["calls"] += 1
    install(hook)
    return hook


def takes_work(call, ended):
    """A pool's or a loop's work: done in its own life; refused once the life's end stopped it."""
    try:
        call()
    except RuntimeError as error:
        return None if ended and "after shutdown" in str(error) else "refused work: %s" % error
    return "took work after its life ended" if ended else None


def hears(heard, ended):
    before = heard[0]
    compile("0", "<audited>", "eval")
    if (heard[0] > before) == ended:
        return "an audit hook %s" % ("of an ended life still heard events" if ended else "heard nothing")
    return None


# Judges of what a level leaves running or hooked into the interpreter: (thing, whether its life
# ended) -> what went wrong, or None.
LEFT = {
    "pool": (pool, lambda x, ended: takes_work(lambda: x.submit(sum, (1, 2)).result(), ended)),
    "event loop": (event_loop, lambda x, ended: takes_work(
        lambda: x.run_until_complete(x.run_in_executor(None, int)), ended)),
    "watcher thread": (watcher, lambda x, ended: "a watcher %s" % ("outlived its life" if ended else "stopped")
                       if x.is_alive() == ended else None),
    "audit hook": (audit_hook, hears),
    "profile function": (lambda: hook_function(sys.setprofile), lambda x, ended: "a profile function outlived its life"
                         if ended and sys.getprofile() is x else None),
    # One that never raises: it would stay if nothing took it away.
    "trace function": (lambda: hook_function(sys.settrace, False), lambda x, ended: "a trace function outlived its life"
                       if ended and sys.gettrace() is x else None),
}


def life_start_failures():
    """What every life finds as the first did, whatever the ones before left."""
    failures = []
    main = sys.modules["__main__"]
    if hasattr(builtins, "_restart_fuzz_mark") or hasattr(main, "_restart_fuzz_mark"):
        failures.append("a name an earlier life added to the built-in names or the main module is still there")
    builtins._restart_fuzz_mark = main._restart_fuzz_mark = True
    if not threading.main_thread().is_alive():
        failures.append("the main thread is not alive")
    if sys.getprofile() is not None or sys.gettrace() is not None:
        failures.append("a profile or trace function of an ended life is still set")
    try:
        with concurrent.futures.ThreadPoolExecutor() as fresh:
            fresh.submit(int).result()
        threading._register_atexit(int)
    except RuntimeError as error:
        failures.append("a fresh pool or exit callback was refused: %s" % error)
    return failures


# kind: (make, use, whether it belongs to the engine of its life, or the judge of a thing left
# running). use returns a text that must reach the log, or None.
KINDS = {
    "engine": (engine, lambda x: x.getTime(), True),
    "physics": (lambda: engine().getPhysics(), lambda x: x.getGravity(), True),
    "time": (lambda: engine().getTime(), lambda x: x.isScheduled(None), True),
    "graphics": (lambda: engine().getGraphics(), lambda x: x.getRootNodeObject(), True),
    "audio": (lambda: engine().getAudio(), lambda x: x.getMusicManager(), True),
    "input": (lambda: engine().getInput(), lambda x: x.eventKeyPressed(), True),
    "gui": (lambda: engine().getGui(), lambda x: x.isSchemeLoaded("none"), True),
    "root node": (lambda: engine().getGraphics().getRootNodeObject(), lambda x: x.getPosition(), True),
    "GameObject": (E.GameObject, lambda x: x.getPosition(), True),
    "child GameObject": (lambda: (lambda o: (o.setParent(engine().getGraphics().getRootNodeObject()), o)[1])(
        E.GameObject()), lambda x: x.getWorldPosition(), True),
    "PointLight": (lambda: E.PointLight("fuzz%d" % random.getrandbits(40)), lambda x: x.getDiffuse(), True),
    "MovableObject": (ball, lambda x: x.getLinearVelocity(), True),
    "SinglePhysical": (ground, lambda x: x.getPosition(), True),
    "Trigger": (lambda: E.Trigger(Vector3(1, 1, 1)), lambda x: x.getSize(), True),
    "geometry": (lambda: engine().getPhysics().createSphereGeometry(0.5), lambda x: x.getRadius(), True),
    "trigger connection": (lambda: (lambda t: t.eventEntered().connect(Slot(t)))(E.Trigger(Vector3(9, 9, 9))),
                           lambda x: x.connected(), True),
    "key connection": (lambda: engine().getInput().eventKeyPressed().connect(Slot()), lambda x: x.blocked(), True),
    "collision listener": (lambda: (lambda b, s, l: (b.eventPhysicalCollision(s).connect(l), l, b, s))(
        ball(), ground(), Listener()), lambda x: x[0].isConnected(), True),
    "scheduled listener": (lambda: (lambda l: (engine().getTime().addSchedule(100.0, l), l)[1])(Scheduled()),
                           lambda x: engine().getTime().isScheduled(x), True),
    "vector": (lambda: Vector3(1, 2, 3), lambda x: x.length(), False),
    "stdout": (lambda: sys.stdout, lambda x: (x.write("through a kept stdout %x\n" % id(x)),
                                              "through a kept stdout %x" % id(x))[1], False),
    "logging.basicConfig": (lambda: (logging.basicConfig(), logging.getLogger())[1],
                            lambda x: log_line("basic %x" % random.getrandbits(32)), False),
    "stream handler": (lambda: keep_handler(random.choice((sys.stdout, sys.stderr))),
                       lambda x: log_line("handled %x" % random.getrandbits(32)), False),
    "engine handler": (lambda: (lambda h: (logging.getLogger("fuzz.restarts").addHandler(h), h)[1])(
        EngineHandler(ball())), lambda x: None, False),
}
KINDS.update({name: (make, None, judge) for name, (make, judge) in LEFT.items()})
KIND_NAMES = sorted(KINDS)


def draw_program(seed):
    """[[step, ...] per life]: ("make", number, kind, place), ("use", number), ("drop", number),
    ("frames", count)."""
    draw = random.Random(seed)
    lives = [[] for _ in range(draw.randint(2, 20))]
    alive = []
    number = 0
    for steps in lives:
        for _ in range(draw.randint(6, 18)):
            choice = draw.random()
            if choice < 0.45 or not alive:
                steps.append(("make", number, draw.choice(KIND_NAMES), draw.choice(PLACES)))
                alive.append(number)
                number += 1
            elif choice < 0.75:
                steps.append(("use", draw.choice(alive)))
            elif choice < 0.9:
                dropped = alive.pop(draw.randrange(len(alive)))
                steps.append(("drop", dropped))
            else:
                steps.append(("frames", draw.randint(1, 5)))
    return lives


def program_text(lives):
    return "".join("    life %d: %s\n" % (index, "; ".join(" ".join(str(part) for part in step) for step in steps))
                   for index, steps in enumerate(lives))


# Where the things of a case are, kept across lives in plain data (the script's own module and its
# functions are emptied at every end): number -> (place, kind, life), and the threads' releases.
def kept_state():
    return collections.__dict__.setdefault("_restart_fuzz", {"places": {}, "threads": {}})


def put(state, number, kind, place, life, thing):
    state["places"][number] = (place, kind, life)
    if place == "thread":
        release = threading.Event()

        def hold(held):
            release.wait()
            held.clear()

        thread = threading.Thread(target=hold, args=([thing],), daemon=True)
        thread.start()
        state["threads"][number] = (thread, release)
    else:
        setattr(PLACE_MODULES[place], "_restart_fuzz_%d" % number, thing)


def get(state, number):
    return getattr(PLACE_MODULES[state["places"][number][0]], "_restart_fuzz_%d" % number)


def drop(state, number):
    place = state["places"].pop(number)[0]
    if place == "thread":
        thread, release = state["threads"].pop(number)
        release.set()
        thread.join()
    else:
        delattr(PLACE_MODULES[place], "_restart_fuzz_%d" % number)
    gc.collect()


def run_life(seed, report):
    generation = tolvatest.getEngineGeneration()
    lives = draw_program(seed)
    state = kept_state()
    failures = ["life %d: %s" % (generation, text) for text in life_start_failures()]
    for step in lives[generation]:
        what = " ".join(str(part) for part in step)
        try:
            if step[0] == "make":
                _, number, kind, place = step
                put(state, number, kind, place, generation, KINDS[kind][0]())
            elif step[0] == "use":
                place, kind, life = state["places"][step[1]]
                if place != "thread":
                    failures += judge_use(what, kind, life < generation, get(state, step[1]))
            elif step[0] == "drop":
                drop(state, step[1])
            else:
                for _ in range(step[1]):
                    tolvatest.frame(0.02)
        except Exception as error:  # a step of the script's own failed
            failures.append("%s: %s: %s" % (what, type(error).__name__, error))
    last = generation == len(lives) - 1
    if last:
        for number in list(state["threads"]):
            drop(state, number)
    with open(report, "a") as out:
        out.write(json.dumps({"life": generation, "failures": failures}) + "\n")
    if not last:
        class Restart(E.ScheduleListener):
            def scheduled(self):
                engine().stop(True)

        restart = Restart()
        engine().getTime().addSchedule(0.0, restart)
        tolvatest.runMainLoop()
    return failures


def judge_use(what, kind, ended, thing):
    use, owned = KINDS[kind][1:]
    if callable(owned):
        found = owned(thing, ended)
        return ["%s: %s" % (what, found)] if found else []
    ended = ended and owned
    try:
        shown = use(thing)
    except ReferenceError as error:
        if ended and str(error).endswith(" no longer exists."):
            return []
        return ["%s: ReferenceError: %s" % (what, error)]
    except Exception as error:
        return ["%s: %s: %s" % (what, type(error).__name__, error)]
    if ended:
        return ["%s: a %s of an ended engine still worked" % (what, kind)]
    if isinstance(shown, str) and shown not in tolvatest.getLogTail():
        return ["%s: %r did not reach this engine's log" % (what, shown)]
    return []


class RestartFuzz(unittest.TestCase):
    def test_things_kept_across_restarts_raise_reference_error_and_never_end_the_engine(self):
        child = os.environ.get(CASE_VARIABLE)
        if child:
            seed, report = child.split(":", 1)
            self.assertEqual([], run_life(int(seed), report))
            return
        run_seed = scriptfuzz.run_seed()
        sys.__stderr__.write("fuzz: seed %d (%s=%d runs the same cases again)\n"
                             % (run_seed, scriptfuzz.SEED_VARIABLE, run_seed))
        draw = random.Random(run_seed)
        seeds, lives = [], 0
        while lives < LIVES:
            seeds.append(draw.getrandbits(48))
            lives += len(draw_program(seeds[-1]))
        chosen = os.environ.get(scriptfuzz.CASES_VARIABLE)
        if chosen:
            indices = [int(index) for index in chosen.split(",")]
        else:
            part = 3 if scriptfuzz.sanitized() else 1
            indices = sorted(draw.sample(range(len(seeds)), (len(seeds) + part - 1) // part))
        workdir = tempfile.mkdtemp(prefix="restartfuzz-")
        started = time.monotonic()
        failures = run_cases(workdir, indices, seeds)
        sys.__stderr__.write("fuzz: %d cases (%d lives) in %.0f s\n"
                             % (len(indices), sum(len(draw_program(seeds[i])) for i in indices),
                                time.monotonic() - started))
        if failures:
            self.fail("%d cases failed (seed %d; rerun alone: %s=%d %s=%s):\n%s"
                      % (len(failures), run_seed, scriptfuzz.SEED_VARIABLE, run_seed, scriptfuzz.CASES_VARIABLE,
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
            env = dict(os.environ)
            env[CASE_VARIABLE] = "%d:%s" % (seeds[index], report)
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
                failures.append((index, "case %d (%s):\n%s%s    program:\n%s"
                                 % (index, what, "".join("    %s\n" % text for text in texts),
                                    scriptfuzz.tail(errors.name), program_text(draw_program(seeds[index])))))
    return failures


if __name__ == "__main__":
    unittest.main()
