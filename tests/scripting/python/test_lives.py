"""Twenty lives of the scripts in one process. What each life keeps of its engine raises
ReferenceError in every later one; what a level's module leaves running or hooked into the
interpreter (a thread pool, an event loop, a watcher thread, audit, profile and trace functions)
never keeps an end or a restart from finishing, and every life finds the library as the first did."""
import asyncio
import builtins
import collections
import concurrent.futures
import os
import sys
import threading
import time
import unittest

import TolvaEngine
import tolvatest
from TolvaEngine import TolvaSingleton

LIVES = 20
LIFE = tolvatest.getEngineGeneration()

# Kept at module level, as a level's module keeps them: each must be told to stop at the end.
POOL = concurrent.futures.ThreadPoolExecutor(max_workers=2)
POOL.submit(int).result()
LOOP = asyncio.new_event_loop()
LOOP.run_until_complete(LOOP.run_in_executor(None, int))


def watch():
    while threading.main_thread().is_alive():
        time.sleep(0.005)


WATCHER = threading.Thread(target=watch, name="watcher of life %d" % LIFE)
WATCHER.start()

# Read by the first life's hooks: the end empties this module, so they raise from then on.
COUNTS = {"audit": 0, "profile": 0}


def counting_audit(event, arguments):
    COUNTS["audit"] += 1


def refusing_audit(event, arguments):
    if event == "sys.setprofile" and COUNTS["audit"] >= 0:
        raise RuntimeError("profile changes refused in life 0")


def counting_profile(frame, event, argument):
    COUNTS["profile"] += 1


def quiet_trace(frame, event, argument):
    return None


def logged_warnings():
    with open(os.path.join(TolvaSingleton.getInstance().getDataDirectory(), "engine.log"), errors="replace") as log:
        return [line[line.index("Warning: "):] for line in log.read().splitlines() if "Warning: " in line]


class Lives(unittest.TestCase):
    def test_each_of_twenty_lives_starts_as_the_first_whatever_the_ones_before_left(self):
        kept = collections.__dict__.setdefault("_twenty_lives", [])
        self.assertEqual(LIFE, len(kept))
        engine = TolvaSingleton.getInstance()
        physics = engine.getPhysics()
        for life, things in enumerate(kept):
            for label, use, name in (("engine", lambda: things["engine"].getTime(), "Engine"),
                                     ("physics", lambda: things["physics"].getGravity(), "Physics"),
                                     ("time", lambda: things["time"].isScheduled(None), "Time"),
                                     ("ball", lambda: things["ball"].getPosition(), "MovableObject")):
                with self.subTest("life %d's %s" % (life, label)):
                    with self.assertRaises(ReferenceError) as caught:
                        use()
                    self.assertEqual("The %s no longer exists." % name, str(caught.exception))
            with self.subTest("life %d's watcher ended with its life" % life):
                self.assertFalse(things["watcher"].is_alive())
        with self.subTest("the main thread is alive"):
            self.assertTrue(threading.main_thread().is_alive())
        with self.subTest("a new pool and threading's exit callbacks work"):
            with concurrent.futures.ThreadPoolExecutor() as pool:
                self.assertEqual(3, pool.submit(sum, (1, 2)).result())
            threading._register_atexit(int)
        with self.subTest("no profile or trace function of an earlier life"):
            self.assertIsNone(sys.getprofile())
            self.assertIsNone(sys.gettrace())
        if LIFE == 0:
            self.leave_what_the_first_life_leaves()
        if LIFE == 1:
            self.see_what_the_end_of_the_first_life_did()
        ball = TolvaEngine.MovableObject(physics.createSphereGeometry(0.5), 1.0)
        kept.append({"engine": engine, "physics": physics, "time": engine.getTime(), "ball": ball,
                     "watcher": WATCHER})
        if LIFE + 1 < LIVES:
            class Restart(TolvaEngine.ScheduleListener):
                def scheduled(self):
                    engine.stop(True)

            restart = Restart()
            engine.getTime().addSchedule(0.0, restart)
            self.assertTrue(tolvatest.runMainLoop())

    def leave_what_the_first_life_leaves(self):
        # A thread that never ends (the end leaves it, after a warning, for the rest of the
        # process), names added to the main module and the built-in names, hooks that read this
        # module's names, and one that refuses the clean-up's own removal of the profile function.
        stuck = threading.Thread(target=threading.Event().wait, name="stuck in life 0")
        stuck.start()
        collections.__dict__["_twenty_lives_stuck"] = stuck
        builtins.addedInLife0 = True
        sys.modules["__main__"].addedInLife0 = True
        sys.setprofile(counting_profile)
        sys.settrace(quiet_trace)
        sys.addaudithook(counting_audit)
        sys.addaudithook(refusing_audit)

    def see_what_the_end_of_the_first_life_did(self):
        warnings = logged_warnings()
        with self.subTest("the thread that never ended is named and left"):
            self.assertIn("Warning: 'stuck in life 0' still ran 5 s after the end of the scripts began, and is left "
                          "running.", warnings)
            self.assertTrue(collections.__dict__["_twenty_lives_stuck"].daemon)
        with self.subTest("the hook that refused the clean-up is named and did not stop it"):
            self.assertIn("Warning: An audit hook of the scripts raised RuntimeError: profile changes refused in life 0"
                          " at 'sys.setprofile' during the engine's own statements; they went on.", warnings)
        with self.subTest("the clean-up emptied the main module and took back the built-in names"):
            self.assertFalse(hasattr(builtins, "addedInLife0"))
            self.assertFalse(hasattr(sys.modules["__main__"], "addedInLife0"))


if __name__ == "__main__":
    unittest.main()
