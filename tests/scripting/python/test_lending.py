# engine: window, game media
"""Objects that emissions lend to scripts: whatever class of whichever script module an object is of,
and however it reaches an emission (the partner a collision hands over, the object whose own slots
run, the listener or item called), a first slot that lets it go and collects cannot destroy it
before a second slot of the same emission reads it, and it goes once the emission is over. The
classes come from the modules' own list (tools/script_api.py, as docs/script-api.md does): every
class scripts make is placed among those that emissions hand to scripts or among those that none
does, so that a class added later fails here until it is placed.

An object a script thread lets go of while the engine ends goes with that engine: its engine part is
cut loose there, and the next engine deletes nothing of it."""
import atexit
import gc
import math
import os
import sys
import threading
import time
import unittest
import weakref

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import Spindlewake
import TolvaEngine as E
import tolvatest
from TolvaEngine import GameControlRegistry_Command as Command
from TolvaEngine import GameControlRegistry_Control as Control
from TolvaEngine import GameControlRegistry_Modifier as Modifier
from TolvaValues import OIS
from TolvaValues.Ogre import Quaternion, Vector3

from test_script_api import generator

SHORT_TONE = os.path.abspath("../tests/sounds/tone-mono-short.ogg")
EVERY_PARTNER = 0x7FF
_keep, _made = [], [0]


def engine():
    return E.TolvaSingleton.getInstance()


def physics():
    return engine().getPhysics()


def frames_until(condition, frames=3000):
    """Frames until the condition holds (the clock and the sound device run on their own)."""
    for _ in range(frames):
        if condition():
            return True
        time.sleep(0.002)
        tolvatest.frame(0.01)
    return condition()


# The physical things: the class, how a script makes one of it or of a subclass (the object it lets
# go of), and the handle of its physical object that collides (the same object, or a part or the
# carried object of it).
def box_of(cls):
    return cls(physics().createBoxGeometry(Vector3(2, 2, 2)))


def compound(cls):
    made = cls()
    made.addGeometry(physics().createBoxGeometry(Vector3(2, 2, 2)))
    return made


def rig(cls):
    mesh = E.MeshObject(unique("lent rig"), "TestRig.mesh")
    _keep.append(mesh)
    made = cls()
    made.addGeometry("Arm", physics().createSphereGeometry(0.5), Vector3(0, 0, 0), Quaternion())
    made.rig(mesh)
    return made


def itself(made):
    return made


PHYSICAL = {
    "TolvaEngine.SinglePhysical": (E.SinglePhysical, box_of, itself),
    "TolvaEngine.CompoundPhysical": (E.CompoundPhysical, compound, itself),
    "TolvaEngine.SkeletalRig": (E.SkeletalRig, rig, itself),
    "TolvaEngine.RayObject": (E.RayObject, lambda cls: cls(Vector3(0, -3, 0)), itself),
    "TolvaEngine.Trigger": (E.Trigger, lambda cls: cls(Vector3(2, 2, 2)), itself),
    "TolvaEngine.MovableObject": (E.MovableObject, lambda cls: cls(physics().createSphereGeometry(1.0), 1.0), itself),
    "TolvaEngine.PhysicsObject": (E.PhysicsObject, lambda cls: cls(physics().createSphereGeometry(1.0)),
                                  lambda made: made.getBase()),
    "Spindlewake.PlaySphere": (Spindlewake.PlaySphere, lambda cls: cls(unique("lent sphere"), "play_sphere.mesh"),
                               lambda made: made.getMovableBody()),
}
# How a physical object reaches a collision: handed to the other side's slots or listeners as the
# partner, or as the object whose own slots or listeners run.
COLLISIONS = ("slots, as partner", "slots, its own", "listeners, as partner", "listeners, its own")
# Classes that reach an emission as the listener, handler or item called.
CALLED = {
    "TolvaEngine.CollisionListener": "collision listeners",
    "TolvaEngine.ScheduleListener": "schedule listeners",
    "TolvaEngine.Sound_Listener": "sound listeners",
    "TolvaEngine.MusicManager_Listener": "music listeners",
    "TolvaEngine.GameControlRegistry_CommandHandler": "command handlers",
    "Spindlewake.Inventory_Item": "inventory items",
}
# Classes scripts make that no emission hands to scripts: scene objects without a physical object
# of their own (a mesh's body is handed itself), sounds (their listeners are handed), signals,
# connections, contact copies, the control registry's records and plain values.
NEVER_HANDED = {
    "TolvaEngine.GameObject", "TolvaEngine.TransformObject", "TolvaEngine.MeshObject", "TolvaEngine.ParticleSystem",
    "TolvaEngine.PointLight", "TolvaEngine.DirectionalLight", "TolvaEngine.SpotLight", "TolvaEngine.BillboardEffect",
    "TolvaEngine.BillboardChainEffect", "TolvaEngine.RibbonTrailEffect", "TolvaEngine.GravityMap",
    "TolvaEngine.Sound", "TolvaEngine.ImpactSound", "TolvaEngine.AngularVelocitySound",
    "TolvaEngine.JointAngleRateSound", "TolvaEngine.CollisionEvent", "TolvaEngine.Connection",
    "TolvaEngine.ContactListener", "TolvaEngine.GameControlRegistry_Command", "TolvaEngine.GameControlRegistry_Control",
    "TolvaEngine.GameControlRegistry_Modifier", "TolvaValues.Ogre.AxisAlignedBox", "TolvaValues.Ogre.ColourValue",
    "TolvaValues.Ogre.Degree", "TolvaValues.Ogre.Quaternion", "TolvaValues.Ogre.Radian", "TolvaValues.Ogre.Vector2",
    "TolvaValues.Ogre.Vector3", "TolvaValues.Ogre.Vector4", "TolvaValues.ode.Mass",
}


def bound_class(thing):
    """The class of the script modules the thing is of (a handle is of no script's subclass)."""
    return next(cls.__name__ for cls in type(thing).__mro__ if cls.__module__ in ("TolvaEngine", "Spindlewake"))


def looks(physical):
    """What a slot reads of a physical object: its class, the class of what it hangs on, and whether
    its place is a place."""
    parent, at = physical.getParent(), physical.getWorldPosition()
    return bound_class(physical), parent and bound_class(parent), all(map(math.isfinite, (at.x, at.y, at.z)))


def unique(name):
    _made[0] += 1
    return "%s %d" % (name, _made[0])


class Lending(unittest.TestCase):
    def setUp(self):
        physics().setGravity(Vector3(0, 0, 0))

    def tearDown(self):
        gc.collect()
        tolvatest.frame(0.01)
        del _keep[:]

    def test_every_class_scripts_make_is_placed_among_the_handed_or_the_never_handed(self):
        api = generator()
        made = {name: cls for name, cls in api.classes() if api.isMade(cls)}
        handed = set(PHYSICAL) | set(CALLED)
        self.assertEqual(set(), handed & NEVER_HANDED)
        self.assertEqual([], sorted(set(made) - handed - NEVER_HANDED), "classes to place")
        self.assertEqual([], sorted((handed | NEVER_HANDED) - set(made)), "placed classes the modules do not list")
        # A physical object always reaches collisions.
        self.assertEqual([], sorted(name for name, cls in made.items()
                                    if issubclass(cls, E.PhysicalBase) and name not in PHYSICAL))

    def collide(self, make, physicalOf, way):
        """Lets the object go in the first slot of a collision and reads it in the second: gives what
        the second read, what the object looked like before, and whether it went afterwards."""
        made = make()
        physical = physicalOf(made)
        physical.setCollisionPartners(EVERY_PARTNER)
        ball = E.MovableObject(physics().createSphereGeometry(0.5), 1.0)
        ball.setCollisionCategory(E.PhysicalBase_CollidableType.COLL_SPHERE)
        ball.setCollisionPartners(EVERY_PARTNER)
        ball.setProperty("ball", "")
        tolvatest.frame(0.0)
        below = Vector3(0, -1.5, 0) if isinstance(physical, E.RayObject) else Vector3(0, 0, 0)
        ball.setPosition(physical.getGeometry(0).getWorldPosition() + below)
        before, held, read, watch = looks(physical), {"made": made}, [], weakref.ref(made)

        def first(partner, contact):
            if held:
                held.clear()
                gc.collect()

        def second(partner, contact):
            if not read:
                sides = [side for side in (partner, contact.p1, contact.p2) if side and not side.isPropertyPresent("ball")]
                read.append((looks(sides[0]), watch() is not None))

        class Listener(E.CollisionListener):
            def __init__(self, call):
                E.CollisionListener.__init__(self)
                self.call = call

            def collision(self, partner, contact):
                self.call(partner, contact)

        listening, other = (ball, physical) if way.endswith("as partner") else (physical, ball)
        for slot in (first, second):
            if way.startswith("slots"):
                listening.eventCollision().connect(slot)
            else:
                listening.eventPhysicalCollision(other).connect(Listener(slot))
        del made, physical, listening, other, slot
        tolvatest.frame(0.02)
        gc.collect()
        return read, before, watch() is None

    def test_a_physical_object_let_go_in_a_first_slot_reaches_the_second_alive_and_goes_after(self):
        for name, (cls, make, physicalOf) in PHYSICAL.items():
            for way in COLLISIONS:
                for made in (cls, type("Script" + cls.__name__, (cls,), {})):
                    with self.subTest(cls=made.__name__, module=name, way=way):
                        read, before, gone = self.collide(lambda: make(made), physicalOf, way)
                        self.assertEqual([(before, True)], read)
                        self.assertTrue(gone, "still alive after the emission")

    def test_a_listener_or_item_let_go_by_the_first_called_is_called_alive_after_it(self):
        # Each engages the first and the second object of the class (one only, where an emission
        # calls one) and runs the emission, keeping no reference to them of its own.
        def collisions(held):
            floor = E.SinglePhysical(physics().createBoxGeometry(Vector3(4, 1, 4)))
            ball = E.MovableObject(physics().createSphereGeometry(0.5), 1.0)
            connections = [ball.eventPhysicalCollision(floor).connect(held[key]) for key in ("first", "second")]
            tolvatest.frame(0.02)
            [connection.disconnect() for connection in connections]

        def schedules(held):
            clock = engine().getTime()
            [clock.addSchedule(0.0, held[key]) for key in ("first", "second")]
            first = weakref.ref(held["first"])
            frames_until(lambda: first() is None or not clock.isScheduled(first()))

        def sounds(held):
            sound = E.Sound("lent tone", SHORT_TONE)
            connections = [sound.interfaceListener().connect(held[key]) for key in ("first", "second")]
            sound.play()
            frames_until(sound.isStopped)
            tolvatest.frame(0.01)
            [connection.disconnect() for connection in connections]

        def music(held):
            manager = engine().getAudio().getMusicManager()
            holder = manager.interfaceMusicManagerListener()
            connections = [holder.connect(held[key]) for key in ("first", "second")]
            name = manager.addMotif(SHORT_TONE)
            manager.playMotif(name)
            manager.removeMotif(name)
            [connection.disconnect() for connection in connections]

        def commands(held):
            registry, command = tolvatest.getControlRegistry(), Command("Lent", "Test")
            registry.addCommand(Command("Lent", "Test", False, held.pop("second")))
            registry.bind(Modifier(), Control(E.GameControlRegistry_Control_Type.TYPE_KEY, int(OIS.KC_L)), command)
            tolvatest.pressKey(OIS.KC_L)
            tolvatest.releaseKey(OIS.KC_L)
            registry.removeCommand(command)

        def items(held):
            sphere = Spindlewake.PlaySphere(unique("lent inventory"), "play_sphere.mesh")
            inventory = sphere.getInventory()
            [inventory.addItem(held[key]) for key in ("first", "second")]
            inventory.equipItem(0)
            inventory.equipItem(1)
            inventory.removeAllItems()

        # class, what its constructor takes, the methods the emission calls, the emission
        rows = {
            "collision listeners": ((), ("collision",), collisions),
            "schedule listeners": ((), ("scheduled",), schedules),
            "sound listeners": ((), ("soundFinished",), sounds),
            "music listeners": ((), ("motifPlay",), music),
            "command handlers": ((), ("handleCommand",), commands),
            "inventory items": (("item", False), ("equipped", "unequipped", "modeChanged"), items),
        }
        modules = {"TolvaEngine": E, "Spindlewake": Spindlewake}
        for name, emission in CALLED.items():
            module, _, className = name.partition(".")
            arguments, methods, emit = rows[emission]
            with self.subTest(cls=name, emission=emission):
                held, read = {}, []

                def act(called, *_):
                    if called is held.get("first"):
                        held.clear()
                        gc.collect()
                    if called is watch() and not read:
                        read.append(type(called).__name__)

                Called = type("Called", (getattr(modules[module], className),), {method: act for method in methods})
                held["first"], held["second"] = Called(*arguments), Called(*arguments)
                watch = weakref.ref(held["second"])
                if emission == "command handlers":
                    # A command has one handler: it lets itself go, collects and reads itself.
                    held["first"] = held["second"]
                emit(held)
                self.assertEqual(["Called"], read)


class _Finaliser:
    """Holds up a collection of a thread's at the engine's end until the next engine is told."""

    def __init__(self, reached, resume):
        self.reached, self.resume = reached, resume

    def __del__(self):
        self.reached.set()
        self.resume.wait()


def _let_go_as_collected(go, reached, resume, held):
    go.wait()
    cycle = [held.pop(), _Finaliser(reached, resume)]
    cycle.append(cycle)
    del cycle
    gc.collect()


class TheEngineEnd(unittest.TestCase):
    def test_an_object_a_thread_lets_go_while_the_engine_ends_is_cut_loose_with_that_engine(self):
        # The thread lets go of the object while this engine ends: a collection of its own finds it
        # in a cycle with an object whose finaliser waits, as the end goes on, until the next engine
        # tells it to go on. Kept in a library module, which outlives the scripts of an engine.
        if tolvatest.getEngineGeneration() == 0:
            go, reached, resume = threading.Event(), threading.Event(), threading.Event()
            made = E.TransformObject()
            thread = threading.Thread(target=_let_go_as_collected, args=(go, reached, resume, [made]), daemon=True)
            threading._lending_end_case = {"resume": resume, "thread": thread, "watch": weakref.ref(made)}
            del made
            thread.start()
            atexit.register(lambda: (go.set(), reached.wait()))

            class Restart(E.ScheduleListener):
                def scheduled(self):
                    engine().stop(True)

            restart = Restart()
            engine().getTime().addSchedule(0.0, restart)
            self.assertTrue(tolvatest.runMainLoop())
            return
        case = threading.__dict__.pop("_lending_end_case")
        case["resume"].set()
        case["thread"].join()
        # Handed over to the main thread and deleted there, in this engine: nothing of it is left.
        tolvatest.frame(0.01)
        self.assertIsNone(case["watch"]())
        self.assertEqual([], tolvatest.takeFrameErrors())


if __name__ == "__main__":
    unittest.main()
