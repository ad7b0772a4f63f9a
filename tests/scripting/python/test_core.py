"""Core classes as scripts see them: the engine and its singletons, the configuration, resources,
restarts, schedules, connections, listener holders, the log as the interpreter's output,
exception translation and the value converters."""
import atexit
import builtins
import collections
import gc
import logging
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import weakref

import TolvaEngine
import tolvatest
from TolvaEngine import TolvaSingleton
from TolvaValues.Ogre import Quaternion, Vector3
from TolvaValues.ode import Mass


def clock():
    return TolvaSingleton.getInstance().getTime()


class TheEngine(unittest.TestCase):
    def test_the_engine_and_the_game_are_reached_through_their_singletons(self):
        engine = TolvaSingleton.getInstance()
        self.assertIsInstance(engine, TolvaEngine.Engine)
        # Each call makes a new script object for the same engine.
        self.assertIsNot(engine, TolvaEngine.Engine.getInstance())
        self.assertEqual(os.path.join(os.environ["HOME"], ".spindlewake"), engine.getDataDirectory())
        self.assertIsInstance(TolvaEngine.GameSingleton.getInstance(), TolvaEngine.GameBase)
        self.assertIsInstance(engine.getGame(), TolvaEngine.GameBase)
        self.assertIsInstance(engine.getTime(), TolvaEngine.Time)
        # This engine runs without a window: no graphics and no input module.
        self.assertIsNone(engine.getGraphics())
        self.assertIsNone(engine.getInput())
        # The interpreter module itself is not for scripts.
        with self.assertRaisesRegex(TypeError, "No Python class registered"):
            engine.getScripting()

    def test_configuration_text_by_section_and_key(self):
        config = TolvaSingleton.getInstance().getConfigFile()
        self.assertEqual("../media/core,true", config.getValueString("Resources", "FileSystem"))
        config.setValueString("Game", "Pull Camera", "yes")
        self.assertEqual("yes", config.getValueString("Game", "Pull Camera"))
        with self.assertRaisesRegex(ValueError, "^The parameter requested does not exist within section.$"):
            config.getValueString("Game", "No Such Key")
        with self.assertRaisesRegex(ValueError, "^The section requested does not exist within config file.$"):
            config.getValueString("No Such Section", "Key")

    def test_resources_are_read_as_bytes(self):
        engine = TolvaSingleton.getInstance()
        path = os.path.join(engine.getDataDirectory(), "binary.dat")
        data = b"\x80\x02K\x00\xff not text"
        with open(path, "wb") as out:
            out.write(data)
        self.assertTrue(engine.isResourceAvailable(path))
        self.assertEqual(data, engine.getResourceData(path))
        self.assertFalse(engine.isResourceAvailable(path + ".missing"))
        with self.assertRaisesRegex(RuntimeError, "binary.dat.missing"):
            engine.getResourceData(path + ".missing")


class Restarts(unittest.TestCase):
    """The runner builds a new engine, which starts the scripts afresh, whenever the main loop ends
    with a restart, and runs this whole script again in it."""

    def test_a_script_restarts_the_engine_twice_and_each_engine_starts_clean(self):
        generation = tolvatest.getEngineGeneration()
        # Nothing of an earlier interpreter reaches this one.
        self.assertFalse(hasattr(builtins, "restartedFrom"))
        builtins.restartedFrom = generation
        engine = TolvaSingleton.getInstance()
        stops = [lambda: engine.stop(True), lambda: engine.stop(restart=True), lambda: engine.stop()]

        class Stopper(TolvaEngine.ScheduleListener):
            def scheduled(self):
                stops[generation]()

        stopper = Stopper()
        engine.getTime().addSchedule(0.01, stopper)
        self.assertEqual(generation < 2, tolvatest.runMainLoop())
        self.assertFalse(engine.getTime().isScheduled(stopper))
        self.assertNotIn("Traceback", tolvatest.getLogTail())

    def test_what_library_modules_and_threads_keep_lets_go_of_the_ended_engine(self):
        # Python's own modules outlive the engine: what one life keeps there, the next one finds.
        generation = tolvatest.getEngineGeneration()
        kept = getattr(collections, "keptByTheLastLife", None)
        if generation > 0:
            rows = [
                ("the physics module", lambda: kept["physics"].getGravity(), "Physics"),
                ("the time module", lambda: kept["time"].isScheduled(None), "Time"),
                ("the engine", lambda: kept["engine"].getTime(), "Engine"),
                ("an object the script made", lambda: kept["ball"].getPosition(), "MovableObject"),
                ("a geometry of the physics layer", lambda: kept["geometry"].getRadius(), "SphereGeometry"),
                ("an ended object handed to this engine", lambda: TolvaEngine.MovableObject(kept["geometry"], 1.0),
                 "SphereGeometry"),
            ]
            for label, call, name in rows:
                with self.subTest(label):
                    with self.assertRaises(ReferenceError) as caught:
                        call()
                    self.assertEqual("The %s no longer exists." % name, str(caught.exception))
            with self.subTest("plain values keep their values"):
                self.assertEqual(Vector3(1, 2, 3), kept["vector"])
            with self.subTest("what scripts set on the engine's module and classes"):
                self.assertFalse(hasattr(TolvaEngine.MovableObject, "keptNote"))
                self.assertFalse(hasattr(TolvaEngine, "keptNote"))
            with self.subTest("the output stream an earlier life kept"):
                kept["stdout"].write("written through life %d's stdout\n" % (generation - 1))
                self.assertIn("written through life %d's stdout" % (generation - 1), tolvatest.getLogTail())
            # Dropped here and in a thread of the earlier life: nothing of the ended engine is touched.
            del kept["ball"]
            kept["release"].set()
            kept["thread"].join()
            kept.clear()
        with self.subTest("one logging.basicConfig() a life"):
            logging.basicConfig()
            logging.getLogger("restarts").warning("logged in life %d", generation)
            self.assertIn("logged in life %d" % generation, tolvatest.getLogTail())
        with self.subTest("finalisers and temporary folders"):
            called = []
            thing = type("Thing", (), {})()
            weakref.finalize(thing, called.append, generation)
            del thing
            folder = tempfile.TemporaryDirectory()
            path = folder.name
            del folder
            self.assertEqual([generation], called)
            self.assertFalse(os.path.exists(path))

        physics = TolvaSingleton.getInstance().getPhysics()
        release = threading.Event()

        def hold(held):
            release.wait()
            held.clear()

        thread = threading.Thread(target=hold, args=([TolvaEngine.MovableObject(physics.createSphereGeometry(1), 1)],),
                                  daemon=True)
        thread.start()
        geometry = physics.createSphereGeometry(0.5)
        collections.keptByTheLastLife = {
            "engine": TolvaSingleton.getInstance(), "physics": physics, "time": clock(), "geometry": geometry,
            "ball": TolvaEngine.MovableObject(physics.createSphereGeometry(0.5), 2.0),
            "vector": Vector3(1, 2, 3),
            "stdout": sys.stdout, "release": release, "thread": thread}
        TolvaEngine.MovableObject.keptNote = generation
        TolvaEngine.keptNote = generation


class Schedules(unittest.TestCase):
    def test_a_scheduled_listener_is_called_once_when_due(self):
        calls = []

        class Reminder(TolvaEngine.ScheduleListener):
            def scheduled(self):
                calls.append(("due", clock().isScheduled(self)))

        reminder = Reminder()
        time_ = clock()
        time_.addSchedule(0.05, reminder)
        self.assertTrue(time_.isScheduled(reminder))
        tolvatest.frame()
        self.assertEqual([], calls)
        time.sleep(0.06)
        tolvatest.frame()
        tolvatest.frame()
        self.assertEqual([("due", True)], calls, "scheduled until its call is over")
        self.assertFalse(time_.isScheduled(reminder))

    def test_a_removed_schedule_is_never_called(self):
        calls = []

        class Reminder(TolvaEngine.ScheduleListener):
            def scheduled(self):
                calls.append("due")

        reminder = Reminder()
        clock().addSchedule(0.0, reminder)
        clock().removeSchedule(reminder)
        time.sleep(0.002)
        tolvatest.frame()
        self.assertEqual([], calls)

    def test_a_listener_given_only_to_the_schedule_lives_until_called_or_removed(self):
        calls = []

        class Reminder(TolvaEngine.ScheduleListener):
            def scheduled(self):
                calls.append("due")

        ends = {
            "called": lambda listener: (time.sleep(0.002), tolvatest.frame()),
            "removed": lambda listener: clock().removeSchedule(listener),
        }
        for end, finish in ends.items():
            with self.subTest(end):
                del calls[:]
                listener = Reminder()
                alive = weakref.ref(listener)
                clock().addSchedule(0.0 if end == "called" else 60.0, listener)
                del listener
                gc.collect()
                self.assertTrue(clock().isScheduled(alive()))
                finish(alive())
                self.assertEqual(["due"] if end == "called" else [], calls)
                clock().isScheduled(None)
                gc.collect()
                self.assertIsNone(alive())

    def test_many_pending_schedules_are_added_and_run_in_linear_time(self):
        # Each schedule costs O(log n), so eight times the schedules take about eight times as
        # long; a cost that grows with the number pending (every add asking about every other
        # schedule) takes sixty-four times as long. The process's own processor time is
        # compared, which other programs on a busy machine barely change.
        def seconds_for(count):
            calls = []

            class Reminder(TolvaEngine.ScheduleListener):
                def scheduled(self):
                    calls.append(1)

            start = time.process_time()
            for _ in range(count):
                clock().addSchedule(0.0, Reminder())
            time.sleep(0.002)
            tolvatest.frame()
            spent = time.process_time() - start
            self.assertEqual(count, len(calls))
            return spent

        few = min(seconds_for(2000) for _ in range(3))
        many = seconds_for(16000)
        self.assertLess(many, 24 * few, "2,000 schedules took %.3f s, 16,000 took %.3f s" % (few, many))

    def test_a_listener_without_scheduled_raises_type_error_out_of_the_frame(self):
        class Forgetful(TolvaEngine.ScheduleListener):
            pass

        forgetful = Forgetful()
        clock().addSchedule(0.0, forgetful)
        time.sleep(0.002)
        with self.assertRaises(TypeError):
            tolvatest.frame()
        # The entry went with its one call: the next frames run clean.
        self.assertFalse(clock().isScheduled(forgetful))
        time.sleep(0.002)
        tolvatest.frame()

    def test_none_where_a_listener_is_needed_raises_value_error(self):
        with self.assertRaisesRegex(ValueError, r"^Time.addSchedule needs a ScheduleListener, not None.$"):
            clock().addSchedule(1.0, None)
        self.assertFalse(clock().isScheduled(None))

    def test_a_listener_whose_init_skips_the_base_is_refused(self):
        class Careless(TolvaEngine.ScheduleListener):
            def __init__(self):
                pass

            def scheduled(self):
                pass

        with self.assertRaisesRegex(Exception, "Python argument types"):
            clock().addSchedule(1.0, Careless())


class ScriptImplementedInterfaces(unittest.TestCase):
    def test_the_interface_methods_themselves_are_pure_virtual(self):
        class Quiet(TolvaEngine.ScheduleListener):
            pass

        calls = [
            lambda: TolvaEngine.ScheduleListener().scheduled(),
            lambda: Quiet().scheduled(),
            lambda: TolvaEngine.GameControlRegistry_CommandHandler().handleCommand(1),
            lambda: TolvaEngine.CollisionListener().collision(None, None),
        ]
        for call in calls:
            with self.assertRaisesRegex(RuntimeError, "^Pure virtual function called$"):
                call()



class Connections(unittest.TestCase):
    def test_blocking_and_unblocking_a_slot(self):
        signal = tolvatest.TestSignal()
        hits = []
        connection = signal.connect(lambda: hits.append(1))
        other = signal.connect(lambda: hits.append(2))
        steps = [
            (lambda: connection.block(True), [2]),
            (lambda: (connection.block(True), connection.unblock()), [1, 2]),
            (lambda: (connection.block(True), connection.block(False)), [1, 2]),
            (lambda: connection.disconnect(), [2]),
        ]
        for change, expected in steps:
            change()
            hits.clear()
            tolvatest.emitSignal(signal)
            self.assertEqual(expected, hits)
        self.assertFalse(connection.connected())
        self.assertTrue(other.connected())
        with self.assertRaisesRegex(Exception, "Python argument types"):
            other.block()

    def test_a_block_ends_with_its_slot(self):
        signal = tolvatest.TestSignal()
        first = signal.connect(lambda: None)
        first.block(True)
        del signal
        replacement = tolvatest.TestSignal()
        hits = []
        second = replacement.connect(lambda: hits.append("second"))
        first.unblock()
        tolvatest.emitSignal(replacement)
        self.assertFalse(first.connected())
        self.assertFalse(second.blocked())
        self.assertEqual(["second"], hits)

    def test_only_signals_declared_constructible_can_be_made_by_scripts(self):
        own = tolvatest.TestSignal()
        connection = own.connect(lambda: None)
        self.assertTrue(connection.connected())
        with self.assertRaisesRegex(RuntimeError, "cannot be instantiated"):
            tolvatest.FixedSignal()
        del own
        self.assertFalse(connection.connected())

    def test_connecting_none_raises_value_error(self):
        signal = tolvatest.TestSignal()
        with self.assertRaisesRegex(ValueError, r"^A signal needs a callable to connect, not None.$"):
            signal.connect(None)
        self.assertEqual(0, tolvatest.countSlots(signal))

    def test_an_empty_connection_is_not_connected_and_swaps_handles(self):
        signal = tolvatest.TestSignal()
        empty = TolvaEngine.Connection()
        live = signal.connect(lambda: None)
        self.assertFalse(empty.connected())
        empty.swap(live)
        self.assertTrue(empty.connected())
        self.assertFalse(live.connected())
        empty.disconnect()
        empty.disconnect()
        self.assertEqual(0, tolvatest.countSlots(signal))

    def test_a_slot_that_raises_ends_the_emission(self):
        signal = tolvatest.TestSignal()
        hits = []
        signal.connect(lambda: 1 / 0)
        signal.connect(lambda: hits.append("after"))
        with self.assertRaises(ZeroDivisionError):
            tolvatest.emitSignal(signal)
        self.assertEqual([], hits)


class Ear(tolvatest.Listener):
    def __init__(self, name, heard):
        tolvatest.Listener.__init__(self)
        self.name = name
        self.heard = heard

    def notify(self, value):
        self.heard.append((self.name, value))


class ListenerHolders(unittest.TestCase):
    def test_script_listeners_join_and_leave_through_their_handles(self):
        holder = tolvatest.WatchedHolder()
        heard = []
        left, right = Ear("left", heard), Ear("right", heard)
        leftHandle = holder.connect(left)
        holder.connect(right)  # the handle is dropped: right stays connected
        holder.notifyAll(1)
        holder.disconnect(leftHandle)
        holder.notifyAll(2)
        leftHandle.disconnect()
        self.assertEqual([("left", 1), ("right", 1), ("right", 2)], heard)
        self.assertFalse(leftHandle.isConnected())
        self.assertEqual(["connected", "connected", "disconnected"], holder.getEvents())
        self.assertEqual(1, holder.getSize())

    def test_none_gets_a_disconnected_handle_and_changes_nothing(self):
        holder = tolvatest.WatchedHolder()
        nobody = holder.connect(None)
        self.assertFalse(nobody.isConnected())
        nobody.disconnect()
        self.assertEqual(0, holder.getSize())
        self.assertEqual([], holder.getEvents())

    def test_a_listener_without_its_method_raises_type_error_on_dispatch(self):
        class Deaf(tolvatest.Listener):
            pass

        holder = tolvatest.WatchedHolder()
        deaf = Deaf()
        handle = holder.connect(deaf)
        with self.assertRaises(TypeError):
            holder.notifyAll(1)
        handle.disconnect()


def inThread(call):
    """What the call gives in a thread of its own: ("ok", its result) or (error class, text)."""
    outcome = []

    def run():
        try:
            outcome.append(("ok", call()))
        except Exception as error:
            outcome.append((type(error).__name__, str(error)))

    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
    return outcome[0]


class ScriptThreads(unittest.TestCase):
    """The engine runs on one thread: a script's own thread may compute, print and let engine
    objects go, but calls nothing of the engine."""

    refused = ("RuntimeError", "The engine can only be called from its main thread.")

    def test_engine_calls_from_another_thread_raise_and_change_nothing(self):
        holder, heard = tolvatest.WatchedHolder(), []
        kept = holder.connect(Ear("kept", heard))
        command = TolvaEngine.GameControlRegistry_Command("Jump", "Moves")
        geometry = TolvaSingleton.getInstance().getPhysics().createSphereGeometry(1.5)
        rows = [
            ("static method", TolvaSingleton.getInstance),
            ("module function", tolvatest.getLogTail),
            ("emission", lambda: holder.notifyAll(7)),
            ("connect", lambda: holder.connect(Ear("thread", heard))),
            ("handle's disconnect", kept.disconnect),
            ("holder's disconnect", lambda: holder.disconnect(kept)),
            ("constructor", lambda: TolvaEngine.SinglePhysical(geometry)),
            ("listener's constructor", lambda: Ear("made", heard)),
            ("attribute", lambda: command.name),
            ("physics layer's handle", geometry.getRadius),
        ]
        for label, call in rows:
            with self.subTest(label):
                self.assertEqual(self.refused, inThread(call))
        self.assertEqual([], heard)
        self.assertTrue(kept.isConnected())
        self.assertEqual((1, ["connected"]), (holder.getSize(), holder.getEvents()))
        self.assertEqual(("Jump", 1.5, False), (command.name, geometry.getRadius(), geometry.isOwned()))

    def test_value_types_work_in_any_thread(self):
        rows = [
            ("vector sum", lambda: Vector3(1, 2, 3) + Vector3(1, 1, 1), Vector3(2, 3, 4)),
            ("vector length", lambda: Vector3(3, 4, 0).length(), 5.0),
            ("rotation", lambda: Quaternion(1, 0, 0, 0) * Vector3(0, 0, 1), Vector3(0, 0, 1)),
        ]
        for label, call, expected in rows:
            with self.subTest(label):
                self.assertEqual(("ok", expected), inThread(call))

    def test_what_threads_print_reaches_the_log_in_order(self):
        before = len(tolvatest.getLogTail())
        alreadyFromThreads = tolvatest.countLogLinesFromOtherThreads()
        self.assertEqual(("ok", None), inThread(lambda: print("from a thread")))
        self.assertEqual(("ok", len("and its error\n")), inThread(lambda: sys.stderr.write("and its error\n")))
        print("then the main thread")
        self.assertEqual("from a thread\nand its error\nthen the main thread\n", tolvatest.getLogTail()[before:])
        self.assertEqual(alreadyFromThreads, tolvatest.countLogLinesFromOtherThreads(),
                         "the log's listeners heard a thread's text on that thread")

    def test_a_threads_print_reaches_the_log_while_the_engine_runs_with_no_print_of_its_own(self):
        before = len(tolvatest.getLogTail())
        self.assertEqual(("ok", None), inThread(lambda: print("a thread's line alone")))
        tolvatest.frame()
        self.assertEqual("a thread's line alone\n", tolvatest.getLogTail()[before:])

    def test_an_engine_object_let_go_in_a_thread_is_deleted_on_the_main_thread(self):
        deleted, finalised = [], []
        physics = TolvaSingleton.getInstance().getPhysics()

        class Finalised(TolvaEngine.SinglePhysical):
            def __del__(self):
                finalised.append((threading.get_ident(), _outcome(lambda: self.getGeometryCount())))

        # what is let go, and what its finaliser (if it has one) finds: it runs with the deletion
        rows = [("physical object", lambda: TolvaEngine.SinglePhysical(physics.createSphereGeometry(1.0)), []),
                ("listener", lambda: Ear("ear", []), []),
                ("script class with a finaliser", lambda: Finalised(physics.createSphereGeometry(1.0)),
                 [(threading.get_ident(), "1")])]
        for label, make, finaliser in rows:
            with self.subTest(label):
                handed = [make()]
                watch = weakref.ref(handed[0], lambda ref: deleted.append(threading.get_ident()))
                self.assertEqual(("ok", None), inThread(lambda: handed.clear()))
                self.assertEqual(([], []), (deleted, finalised))
                self.assertIsNotNone(watch())
                tolvatest.frame()
                self.assertEqual(([threading.get_ident()], finaliser), (deleted, finalised))
                del deleted[:], finalised[:]

    def test_a_thread_emitting_inside_an_emission_is_refused_and_the_emission_goes_on(self):
        holder, heard, refusals = tolvatest.WatchedHolder(), [], []

        class Starter(tolvatest.Listener):
            def notify(self, value):
                heard.append(value)
                if value == 1:
                    refusals.append(inThread(lambda: holder.notifyAll(2)))

        first = holder.connect(Starter())
        second = holder.connect(Ear("after", heard))
        holder.notifyAll(1)
        first.disconnect()
        second.disconnect()
        self.assertEqual([1, ("after", 1)], heard)
        self.assertEqual([self.refused], refusals)
        self.assertEqual(0, holder.getSize())


class _UseWhenFinalised:
    """Uses a module from its finaliser, which runs while the interpreter ends: the object is
    kept in this module's namespace, which lives until then."""

    def __init__(self, use):
        self.use = use

    def __del__(self):
        self.use()


_finalisedAtTheEnd = []
SHORT_TONE = os.path.abspath("../tests/sounds/tone-mono-short.ogg")


class _Reborn(TolvaEngine.Sound_Listener):
    """A sound's listener that, freed, makes a sound with another such listener, as long as it may
    (a hundred times at most: each would otherwise free the next for ever)."""

    def __init__(self, record):
        TolvaEngine.Sound_Listener.__init__(self)
        self.record = record

    def __del__(self, open=open, Vector3=Vector3, Mass=Mass):
        record = self.record
        record["finalisers"] += 1
        if record["finalisers"] > 100:
            return
        try:
            sound = TolvaEngine.Sound("made at the end %d" % record["finalisers"], SHORT_TONE)
            sound.interfaceListener().connect(_Reborn(record))
            outcome = "made"
        except Exception as error:
            outcome = type(error).__name__ + ": " + str(error)
        # Values are still made.
        values = "%s %s" % (Vector3(3, 4, 0).length(), Mass().getMassValue())
        with open(record["path"], "w") as out:
            out.write("%d %s %s" % (record["finalisers"], outcome, values))


def _outcome(use):
    """What a use gave: its value, or its error's class and first line."""
    try:
        return repr(use())
    except Exception as error:
        return type(error).__name__ + ": " + str(error).split("\n")[0]


class TheInterpreterEnd(unittest.TestCase):
    """The GUI and game modules (with the game's control registry) go before the interpreter ends,
    when only atexit functions and finalisers still run. The next engine of the restart reads what
    such code found."""

    def test_modules_kept_to_the_end_refuse_use_once_they_are_gone(self):
        import Spindlewake

        engine = TolvaSingleton.getInstance()
        gui, registry, game = engine.getGui(), tolvatest.getControlRegistry(), engine.getGame()
        singleGame = TolvaEngine.GameSingleton.getInstance()
        # Taken now: the end empties the modules' namespaces before the finalisers run.
        getCamera, removeSchedule = Spindlewake.Game.getCamera, engine.getTime().removeSchedule
        jump = TolvaEngine.GameControlRegistry_Command("Jump", "Moves")
        notAGame = "TypeError: The object is not a game."
        wrongArgument = "ArgumentError: Python argument types in"
        notSpindlewake = "TypeError: The running game is not Spindlewake's game."
        gameGone = "ReferenceError: The GameBase no longer exists."
        # Name, use, what it gives while the module lives, and at the end. A handle passed where
        # another class is wanted is looked at as the object it was, which must not be read then.
        cases = [
            ("gui", lambda: gui.isSchemeLoaded("No Such Scheme"), "False", "ReferenceError: The Gui no longer exists."),
            ("gui as a game", lambda: getCamera(gui), notAGame, notAGame),
            ("gui as a listener", lambda: removeSchedule(gui), wrongArgument, wrongArgument),
            ("registry", lambda: registry.isCommandPresent(jump), "False",
             "ReferenceError: The GameControlRegistry no longer exists."),
            ("registry as a listener", lambda: removeSchedule(registry), wrongArgument, wrongArgument),
            ("game", lambda: getCamera(game), notSpindlewake, gameGone),
            ("game as a listener", lambda: removeSchedule(game), wrongArgument, wrongArgument),
            ("game by its singleton", lambda: getCamera(singleGame), notSpindlewake, gameGone),
        ]
        ways = {"atexit": atexit.register, "finaliser": lambda use: _finalisedAtTheEnd.append(_UseWhenFinalised(use))}
        for name, use, alive, ended in cases:
            self.assertEqual(alive, _outcome(use), name)
            for way, register in ways.items():
                path = os.path.join(engine.getDataDirectory(), "%s-at-the-end-by-%s.txt" % (name, way))
                with self.subTest(name=name, way=way):
                    if tolvatest.getEngineGeneration() > 0:
                        with open(path) as found:
                            self.assertEqual(ended, found.read())

                def useAtTheEnd(use=use, path=path, open=open, outcome=_outcome):
                    result = outcome(use)
                    with open(path, "w") as out:
                        out.write(result)

                register(useAtTheEnd)


    def test_a_finaliser_making_engine_objects_at_the_end_is_refused_and_the_end_finishes(self):
        engine = TolvaSingleton.getInstance()
        path = os.path.join(engine.getDataDirectory(), "made-at-the-end.txt")
        if tolvatest.getEngineGeneration() > 0:
            with open(path) as found:
                self.assertEqual("1 RuntimeError: The interpreter is ending: no engine object can be made any more."
                                 " 5.0 1.0", found.read())
        sound = TolvaEngine.Sound("kept to the end", SHORT_TONE)
        sound.interfaceListener().connect(_Reborn({"path": path, "finalisers": 0}))
        _finalisedAtTheEnd.append(sound)


# A script of its own for the runner: one test whose body is a row's.
FRAME_SCRIPT = """import time, unittest
import TolvaEngine, tolvatest

class Raising(TolvaEngine.ScheduleListener):
    def scheduled(self):
        raise ValueError("the script's own")

class Frames(unittest.TestCase):
    def test_frames(self):
        try:
%s
        except ValueError:
            pass
"""


class FrameErrors(unittest.TestCase):
    """The shipped game ends when an error of the engine's own leaves a frame; a run of the script
    runner fails then too, even where the script caught the error and went on."""

    def run_script(self, lines):
        path = os.path.join(tempfile.mkdtemp(prefix="frameerrors-"), "test_frames.py")
        with open(path, "w") as out:
            out.write(FRAME_SCRIPT % "\n".join("            " + line for line in lines))
        done = subprocess.run([os.readlink("/proc/self/exe"), path], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=120)
        return done.returncode, done.stderr.decode(errors="replace")

    def test_only_the_engines_own_error_out_of_a_frame_fails_the_run(self):
        refused = "A frame ended with the engine's own error: The test game refused this frame."
        rows = [
            ("engine's refusal, caught", ["tolvatest.refuseNextFrame()", "tolvatest.frame()"], 1),
            ("engine's refusal, then frames", ["tolvatest.refuseNextFrame()", "try:", "    tolvatest.frame()",
                                               "except ValueError:", "    pass", "tolvatest.frame()"], 1),
            ("script's own error from its listener, caught",
             ["TolvaEngine.TolvaSingleton.getInstance().getTime().addSchedule(0.0, Raising())", "time.sleep(0.002)",
              "tolvatest.frame()"], 0),
        ]
        for label, lines, status in rows:
            with self.subTest(label):
                found, errors = self.run_script(lines)
                self.assertEqual(status, found, errors[-2000:])
                self.assertEqual(status == 1, refused in errors)


class TheLogAsOutput(unittest.TestCase):
    def test_print_and_writes_reach_the_log(self):
        before = len(tolvatest.getLogTail())
        print("hello")
        print("partial", end="")
        print("flushed", flush=True)
        sys.stderr.write("two\nlines\n")
        sys.stdout.flush()
        self.assertEqual("hello\npartialflushed\ntwo\nlines\n", tolvatest.getLogTail()[before:])


class Exceptions(unittest.TestCase):
    def test_engine_exceptions_reach_scripts_as_python_exceptions(self):
        cases = [
            ("invalid", ValueError, "bad argument"),
            ("notfound", KeyError, "'no such thing'"),
            ("fileaccess", OSError, "cannot open"),
            ("scripting", RuntimeError, "script failed"),
            ("initialisation", RuntimeError, "cannot start"),
            ("io", RuntimeError, "cannot write"),
            ("parser", RuntimeError, "bad syntax"),
            ("illegalstate", RuntimeError, "not now"),
            ("sound", RuntimeError, "no device"),
        ]
        for kind, exception, text in cases:
            with self.assertRaises(exception) as caught:
                tolvatest.raiseEngineException(kind)
            self.assertEqual(text, str(caught.exception))


class Converters(unittest.TestCase):
    def test_pairs_and_sequences_become_tuples(self):
        self.assertEqual((1024, 768), tolvatest.makePair(1024, 768))
        self.assertEqual(("640 x 480", "1024 x 768"), tolvatest.makeStrings(["640 x 480", "1024 x 768"]))
        self.assertEqual((), tolvatest.makeNumbers([]))
        self.assertEqual((0, 2, 4294967295), tolvatest.makeNumbers([0, 2, 4294967295]))
        self.assertIs(int, type(tolvatest.makeNumbers([4294967295])[0]))

    def test_sets_and_lists_of_registry_values_become_tuples_in_order(self):
        controls = tolvatest.makeControls([(2, 1), (1, 30), (1, 2)])
        self.assertEqual([(1, 2), (1, 30), (2, 1)], [(int(c.getType()), c.getValue()) for c in controls])
        commands = tolvatest.makeCommands([("Forward", False), ("Jump", True)])
        self.assertEqual([("Forward", False), ("Jump", True)], [(c.name, c.repeat) for c in commands])

    def test_binding_maps_become_dicts_of_copies(self):
        bindings = tolvatest.BindingMap()
        self.assertEqual({}, bindings.get())
        bindings.bind(57, "Jump")
        bindings.bind(1, "")
        bindings.renameAll("Renamed")
        result = bindings.get()
        bindings.renameAll("Changed later")
        self.assertEqual(
            [(1, None), (57, "Renamed")],
            sorted((c.getValue(), None if cmd is None else cmd.name) for c, cmd in result.items()),
        )
