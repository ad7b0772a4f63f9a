# engine: window, game media
"""Seeded programs of collisions whose slots and listeners let objects go and collect. Objects of the
classes that collisions hand to scripts (test_lending's: the engine's physical objects, physics
objects and the game's play spheres) touch in a heap; slots and collision listeners (for any partner,
or for one) connected on them drop objects, collect, read what they are handed and the sides of their
contact, read handles kept from before, make objects, cut their own connection and equip or empty a
play sphere's inventory, whose items' reactions let objects go and collect in turn, over a few frames.
A program fails when the engine crashes, aborts or hangs, when a slot cannot read an object it is
handed or a side of its contact, when a kept handle fails otherwise than with ReferenceError, or when
an object let go is still alive once the frames ran and the program collected.

Programs run in batches in child engines (scriptfuzz's parent and children). Each run draws its
programs from a seed of its own, printed first; TOLVA_FUZZ_SEED replays them and
TOLVA_FUZZ_CASES="lent:N,..." reruns some alone. Under the sanitizer build a third of them runs."""
import gc
import json
import os
import random
import sys
import time
import unittest
import weakref
from collections import namedtuple

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import Spindlewake  # noqa: E402
import TolvaEngine as E  # noqa: E402
import tolvatest  # noqa: E402
from TolvaValues.Ogre import Vector3  # noqa: E402

import scriptfuzz  # noqa: E402
from test_lending import EVERY_PARTNER, PHYSICAL, looks  # noqa: E402

PROGRAMS = 450
PREFIX = "lent:"
if PREFIX not in scriptfuzz.PROGRAM_PREFIXES:
    scriptfuzz.PROGRAM_PREFIXES += (PREFIX,)
Case = namedtuple("Case", "name kind args")
CLASSES = sorted(PHYSICAL)
ACTIONS = ["drop", "drop", "collect", "partner", "sides", "parent", "kept", "make", "cut", "equip", "unequip"]
MOST_OBJECTS = 12


def physics():
    return E.TolvaSingleton.getInstance().getPhysics()


def draw_program(seed, index):
    """The program's lines: its objects, its slots (where, and what each does) and its frames."""
    draw = random.Random("%d:%d" % (seed, index))
    count = draw.randint(2, 6)
    lines = ["object %d: %s %.1f %.1f %.1f" % (number, draw.choice(CLASSES), draw.uniform(-1, 1), draw.uniform(-1, 1),
                                               draw.uniform(-1, 1)) for number in range(count)]
    for _ in range(draw.randint(2, 8)):
        way = draw.choice(["slot", "listener %d" % draw.randrange(count)])
        actions = " ".join("%s %d" % (draw.choice(ACTIONS), draw.randrange(count)) for _ in range(draw.randint(1, 5)))
        lines.append("on %d %s: %s" % (draw.randrange(count), way, actions))
    lines.append("frames: %d" % draw.randint(2, 6))
    return lines


def read_handle(handle):
    return looks(handle) if isinstance(handle, E.PhysicalBase) else handle.getPosition()


class Listener(E.CollisionListener):
    def __init__(self, call):
        E.CollisionListener.__init__(self)
        self.call = call

    def collision(self, partner, contact):
        self.call(partner, contact)


class Item(Spindlewake.Inventory_Item):
    """An item whose reactions let an object of the program go and collect, then read the item."""

    def __init__(self, program, number):
        Spindlewake.Inventory_Item.__init__(self, "item %d" % number, False)
        self.program, self.number = program, number

    def react(self, *_):
        self.program.held.pop(self.number, None)
        gc.collect()
        self.program.read("an item's reaction", self.getName)

    equipped = unequipped = modeChanged = react


class Program:
    """One program's objects, held by it alone, and what its slots found wrong."""

    def __init__(self, note):
        self.note, self.held, self.watches, self.kept, self.failures = note, {}, [], [], []

    def physical(self, number):
        return PHYSICAL[self.classes[number]][2](self.held[number])

    def make(self, number, name, at):
        cls, make, physicalOf = PHYSICAL[name]
        made = make(cls)
        physical = physicalOf(made)
        physical.setCollisionCategory(E.PhysicalBase_CollidableType.COLL_SPHERE)
        physical.setCollisionPartners(EVERY_PARTNER)
        made.setPosition(at)
        if physical is not made:
            self.kept.append(physical)
        self.held[number], self.classes[number] = made, name
        self.watches.append((name, weakref.ref(made)))

    def read(self, what, call, gone_allowed=False):
        try:
            call()
        except ReferenceError:
            if not gone_allowed:
                self.failures.append("%s raised ReferenceError" % what)
        except Exception as error:
            self.failures.append("%s raised %s: %s" % (what, type(error).__name__, error))

    def slot(self, line, actions, connection):
        def act(partner, contact):
            for action, number in actions:
                if action == "drop":
                    self.held.pop(number, None)
                elif action == "collect":
                    gc.collect()
                elif action == "partner":
                    self.read("%s: the partner" % line, lambda: looks(partner))
                elif action == "sides":
                    self.read("%s: a side" % line, lambda: [looks(side) for side in (contact.p1, contact.p2)])
                elif action == "parent" and partner.getParent():
                    self.kept.append(partner.getParent())
                elif action == "kept":
                    for handle in self.kept[-3:]:
                        self.read("%s: a kept %s" % (line, type(handle).__name__), lambda: read_handle(handle), True)
                elif action == "make" and len(self.watches) < MOST_OBJECTS:
                    self.make(len(self.watches) + 100, CLASSES[number % len(CLASSES)], Vector3(0, 0, 0))
                elif action == "cut" and connection:
                    connection[0].disconnect()
                elif action in ("equip", "unequip") and isinstance(self.held.get(number), Spindlewake.PlaySphere):
                    self.change_inventory(line, action, number)
        return act

    def change_inventory(self, line, action, number):
        # The items' reactions may let the sphere go: its inventory then goes in the middle.
        inventory = self.held[number].getInventory()
        if action == "equip":
            item = Item(self, (number + 1) % len(self.classes))
            self.watches.append(("Inventory_Item", weakref.ref(item)))
            inventory.addItem(item)
            del item
            self.read("%s: equipping" % line, inventory.equipNextItem, True)
        else:
            self.read("%s: emptying" % line, inventory.removeAllItems, True)

    def run(self, lines):
        physics().setGravity(Vector3(0, 0, 0))
        self.classes = {}
        for line in lines:
            head, _, rest = line.partition(": ")
            if head.startswith("object"):
                name, x, y, z = rest.split()
                self.make(int(head.split()[1]), name, Vector3(float(x), float(y), float(z)))
            elif head.startswith("on"):
                words = head.split()
                actions = [(action, int(number)) for action, number in zip(rest.split()[::2], rest.split()[1::2])]
                connection = []
                if words[2] == "slot":
                    connection.append(self.physical(int(words[1])).eventCollision().connect(
                        self.slot(line, actions, connection)))
                else:
                    holder = self.physical(int(words[1])).eventPhysicalCollision(self.physical(int(words[3])))
                    holder.connect(Listener(self.slot(line, actions, None)))
                    del holder
            else:
                for frame in range(int(rest)):
                    self.note("frame %d" % frame)
                    tolvatest.frame(0.02)
        self.held.clear()
        del self.kept[:]
        gc.collect()
        tolvatest.frame(0.02)
        gc.collect()
        alive = [name for name, watch in self.watches if watch() is not None]
        if alive:
            self.failures.append("let go, still alive after the program: %s" % ", ".join(alive))
        errors = tolvatest.takeFrameErrors()
        if errors:
            self.failures.append("a frame ended with the engine's own error: %s" % errors[0])
        return self.failures


class LentInCollisionsFuzz(scriptfuzz.FuzzTest):
    test_members_reach_the_engine_functions_they_name = None
    test_hostile_calls_raise_python_errors_and_never_end_the_engine = None
    program_batch_size = 50

    def test_objects_let_go_in_collision_slots_reach_later_slots_alive_and_never_end_the_engine(self):
        seed = scriptfuzz.run_seed()
        cases = [Case("%s%d" % (PREFIX, index), "program", index) for index in range(PROGRAMS)]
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
            cases = sorted(random.Random(seed).sample(cases, len(cases) // 3), key=lambda case: case.args)
        started = time.monotonic()
        failures, begun = self.run_parent(cases)
        unrun = [case.name for case in cases if case.name not in begun]
        sys.__stderr__.write("fuzz: %d of %d collision programs run in %.0f s (seed %d)\n"
                             % (len(cases) - len(unrun), len(cases), time.monotonic() - started, seed))
        if unrun:
            failures.append(("(unrun)", "%d programs never ran: %s" % (len(unrun), ", ".join(unrun[:20]))))
        if failures:
            lines = ["%s: %s" % (name, text.rstrip()) for name, text in failures]
            lines.append("rerun alone: %s=%d %s='%s'" % (
                scriptfuzz.SEED_VARIABLE, seed, scriptfuzz.CASES_VARIABLE,
                ",".join(name for name, _ in failures if name != "(unrun)")))
            self.fail("%d collision programs failed (seed %d):\n%s" % (len(failures), seed, "\n".join(lines)))

    def run_child(self, job_path, cases, seed):
        job = scriptfuzz.read_json(job_path)
        by_name = {case.name: case for case in cases}
        failures = []
        with open(job["progress"], "a") as progress:
            for name in job["cases"]:
                progress.write(name + "\n")
                progress.flush()
                lines = draw_program(seed, by_name[name].args)
                open(job["program"], "w").close()
                for line in lines:
                    scriptfuzz.append_line(job["program"], line)
                found = Program(lambda line: scriptfuzz.append_line(job["beat"], line)).run(lines)
                if found:
                    failures.append((name, "\n".join(found[:10]) + "\n    program:\n" +
                                     "".join("        %s\n" % line for line in lines)))
                with open(job["report"], "w") as report:
                    json.dump({"failures": failures, "finished": False}, report)
        with open(job["report"], "w") as report:
            json.dump({"failures": failures, "finished": True}, report)


if __name__ == "__main__":
    unittest.main()
