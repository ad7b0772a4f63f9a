"""The shipped level's own pieces, built around the game's floor, blocks and ramp:

- a pressure plate (a trigger) just ahead of the start that opens a gate further on: the gate
  sinks into the floor, with its sound, so that nothing stands between the following camera and
  the updraft; a sphere that gets round the gate into the updraft sinks it too, or the gate would
  stand between the camera and the sphere resting behind it;
- behind the gate an updraft (a gravity map read plainly, scaled by the sphere's "gravityScale")
  that lifts the sphere to the gem and holds it there, slowed by the air, with rising sparks (particles) and a lamp over it that casts shadows;
- at the top of the updraft a gem to pick up (a trigger around a spinning mesh), which goes into
  the sphere's inventory; then the goal line says so and the updraft weakens, letting the sphere
  back down;
- to the left a magnetic field (a gravity map read magnetically) that pushes the charged sphere
  sideways, toward the floor's rim, its corners marked by billboards;
- a windmill whose rotor turns (a skeletal animation) above the sphere's reach on a post the
  sphere cannot pass through and the camera passes through, left out of the picture where it
  would hide the sphere; a ribbon trail behind the sphere, music with motifs and a heads-up
  display;
- a camera that rises over whatever solid piece stands between it and the sphere: while one
  does, the camera is pitched up until it looks over it, and back down to the player's pitch once
  it need not; the player's own raise is kept, a lowering stops where the sphere would be hidden,
  and the local view pauses it all;
- a top pace for the sphere.

Every event is printed as a line beginning "Level:", which the log keeps. With the environment
variable SPINDLEWAKE_AUTOPILOT set, the level pushes the sphere along its path by itself, over
and over: plate, gate, updraft."""
import math
import os

import Spindlewake
import TolvaEngine
from TolvaEngine import PhysicalBase_CollidableType as Collidable
from TolvaValues.Ogre import ColourValue, Quaternion, Vector3

PLATE = (Vector3(0, 0.25, 2), Vector3(3, 0.5, 3))
GATE = (Vector3(0, 1.5, -4), Vector3(6, 3, 0.5))
# Its whole height and a little more: the open gate's top lies just under the floor's surface.
GATE_SINK = 3.05
GATE_SECONDS = 1.2
# The updraft's grid is 4 x 6 x 4 cells of 1 unit from its corner; the level doubles it across.
LIFT_CORNER = Vector3(-4, 0, -12)
LIFT_SCALE = Vector3(2, 1, 2)
LIFT_CENTRE = Vector3(0, 3, -8)
# High enough that a sphere rolling through the updraft's foot does not touch it.
GEM = Vector3(0, 4.5, -8)
PUSH_CORNER = Vector3(-12, 0, -9)
PUSH_SCALE = Vector3(1, 1, 1)
PUSH_INTENSITY = 4.0
WINDMILL = Vector3(-12, 0, -11)
# The windmill's post (the mesh's own, a little thicker so the sphere meets what it sees). It is
# no fixed piece but a category of its own that the sphere and movables meet and the camera does
# not: a post that pushed the camera would hold it in the rotor, its turns emptied by every touch.
# The camera does not rise over the windmill either, which would take it up into the blades:
# thinner than the sphere, post and blades hide it whole only close in front of the camera, and
# there (or with the camera among them) the windmill is not drawn.
POST = Vector3(0.45, 5.7, 0.45)
POST_CATEGORY = Collidable.COLL_CUSTOM1
# The mesh's rotor: its hub above the windmill's foot, the reach and half width of its blades, and
# how close the camera comes to the blades' circle or the post before the windmill is not drawn.
HUB = Vector3(0, 5.5, 0.3)
BLADE_REACH = 2.51
BLADE_HALF_WIDTH = 0.2
WINDMILL_ROOM = 1.0
SPHERE_RADIUS = 1.0
# The fastest the sphere rolls across the floor (units a second) and spins (radians a second, the
# same pace for a ball of radius 1): faster, it sinks into the windmill's thin post.
TOP_SPEED = 8.0
# How fast the camera rises, in degrees a second, while a piece hides the sphere: the line it
# looks along ends this far below the sphere's centre, and each piece has this much room around
# it, so that it rises until the sphere is clearly in sight.
SIGHT_LIFT = 45.0
SIGHT_BELOW = 0.6
SIGHT_MARGIN = 0.05
# Once the sphere is in sight again the camera sinks back to the player's pitch this fast, as long
# as the sphere would stay in sight this many degrees lower.
SIGHT_RETURN = 20.0
SIGHT_RETURN_ROOM = 4.0
# A change of the camera's pitch between two frames smaller than this (degrees) is the rounding of
# the camera's own rebuilding, not the player's hand; the edge between in sight and hidden is found
# by halving a frame's step this many times.
PITCH_NOISE = 1e-3
SIGHT_STEPS = 12
MARK_SIZE = 0.6
GUI_SCHEME = "Tolva2"
GUI_SCHEME_FILE = "gui/schemes/Tolva2.scheme"
# The autopilot's waypoints, on the floor, then into the updraft.
PATH = [Vector3(0, 1, 2), Vector3(0, 1, -4), Vector3(0, 1, -8)]
AUTOPILOT_FORCE = 12.0
# Inside the updraft the air slows the sphere and its spin (both fall by this rate a second), so
# the field's springs settle it at the gem instead of flinging it up the back wall. Once the gem
# is taken the updraft weakens to this share of its lift and draws nothing sideways any more, and
# the air still slows the sphere, so that it comes down and rests; left, the springs would swing
# it to and fro across the floor for ever, and pull it back at the edge.
LIFT_DRAG = 4.0
SPENT_LIFT = 0.3
HOVER_SECONDS = 4.0


# The level being played, for the console.
current = None


def describe():
    """Where the sphere is and what has happened, as one line (for the console and the log)."""
    print(current.describe() if current is not None else "Level: none")


def log(text):
    print("Level: " + text)


def toPiece(piece, point):
    """The point in the frame of the piece, whose centre is the origin and whose axes its own."""
    centre, size, axis, degrees = piece
    x, y, z = point.x - centre.x, point.y - centre.y, point.z - centre.z
    if degrees:
        c, s = math.cos(math.radians(-degrees)), math.sin(math.radians(-degrees))
        if axis.x:
            y, z = y * c - z * s, y * s + z * c
        else:
            x, z = x * c + z * s, -x * s + z * c
    return (x, y, z)


def orbited(camera, centre, pitch):
    """Where the following camera stands at that pitch (degrees, negative above) around the
    sphere's centre, at its distance and turn. Taken from the camera's own distance and turn, not
    from where it stood: a sphere put somewhere else between two frames has left the camera behind
    for the moment."""
    distance = camera.getFocalDistance()
    up = math.radians(pitch)
    back = camera.getXZDirection() * (-distance * math.cos(up))
    return centre + back + Vector3(0, -distance * math.sin(up), 0)


def cuts(piece, start, end):
    """Whether the straight line between the points crosses the piece (with a little room)."""
    a = toPiece(piece, start)
    b = toPiece(piece, end)
    size = piece[1]
    low, high = 0.0, 1.0
    for axis, half in enumerate((size.x / 2 + SIGHT_MARGIN, size.y / 2 + SIGHT_MARGIN, size.z / 2 + SIGHT_MARGIN)):
        step = b[axis] - a[axis]
        if abs(step) < 1e-9:
            if abs(a[axis]) > half:
                return False
            continue
        t0, t1 = (-half - a[axis]) / step, (half - a[axis]) / step
        if t0 > t1:
            t0, t1 = t1, t0
        low, high = max(low, t0), min(high, t1)
        if low > high:
            return False
    return True


class Gem(Spindlewake.Inventory_Item):
    """The item the sphere picks up."""

    def __init__(self):
        Spindlewake.Inventory_Item.__init__(self, "Gem", False)

    def modeChanged(self, mode):
        pass

    def equipped(self):
        log("gem equipped")

    def unequipped(self):
        log("gem unequipped")


class Level:
    def __init__(self, game, sphere, pieces):
        engine = TolvaEngine.TolvaSingleton.getInstance()
        self.game = game
        self.sphere = sphere
        self.physics = engine.getPhysics()
        self.objects = []
        self.gateOpening = None
        self.gemTaken = False
        self.gem = None
        self.waypoint = 0 if os.environ.get("SPINDLEWAKE_AUTOPILOT") else None
        self.hover = 0.0
        # (centre, size, axis, degrees) of the solid pieces; the gate is added as it moves.
        self.pieces = list(pieces)
        # The player's pitch, which the camera sinks back to, while the level holds it higher to keep
        # the sphere in sight (None while it does not); and the pitch and place the level left the
        # camera at in its last frame (None after the local view), against which the player's hand
        # is seen.
        self.ownPitch = None
        self.leftPitch = None
        self.leftEye = None
        self.buildPlateAndGate()
        self.buildUpdraft(engine)
        self.buildGem()
        self.buildMagneticField()
        self.buildScenery(engine)
        self.buildSound(engine)
        self.buildHud(engine)
        global current
        current = self
        log("built")

    def keep(self, *objects):
        self.objects += objects
        return objects[0]

    def buildPlateAndGate(self):
        position, size = PLATE
        plate = self.keep(TolvaEngine.Trigger(size))
        plate.setPosition(position)
        plate.eventEntered().connect(self.plateEntered)
        plateShape = self.keep(TolvaEngine.MeshObject("Level Plate", "level_block.mesh"))
        plateShape.setPosition(Vector3(position.x, 0.02, position.z))
        plateShape.setScale(Vector3(size.x, 0.04, size.z))
        plateShape.setMaterialName("Level/Gate")

        position, size = GATE
        self.gate = self.keep(TolvaEngine.PhysicsObject(self.physics.createBoxGeometry(size)))
        self.gate.getBase().setCollisionCategory(Collidable.COLL_FIXED)
        self.gate.setPosition(position)
        shape = self.keep(TolvaEngine.MeshObject("Level Gate", "level_block.mesh"))
        shape.setScale(size)
        shape.setMaterialName("Level/Gate")
        self.gate.addChild(shape)
        self.gateSound = self.keep(TolvaEngine.Sound("Level Gate Sound", "level/sounds/gate.ogg"))
        self.gate.addChild(self.gateSound)

    def plateEntered(self):
        if self.gateOpening is None:
            log("plate pressed")
            self.openGate()

    def openGate(self):
        self.gateOpening = 0.0
        self.gateSound.play()

    def placeUpdraftMap(self, name, intensity):
        """A gravity map of the updraft's grid, over the updraft's place."""
        field = self.keep(TolvaEngine.GravityMap(name))
        field.setPosition(LIFT_CORNER)
        field.setScale(LIFT_SCALE)
        field.setMode(TolvaEngine.GravityMap_OperationMode.MODE_AUTO)
        field.setIntensity(intensity)
        return field

    def buildUpdraft(self, engine):
        self.lift = self.placeUpdraftMap("level_lift.gravity", 1.0)
        # What is left of the updraft after the gem: nothing until then.
        self.spentLift = self.placeUpdraftMap("level_spent.gravity", 0.0)
        self.sphere.getMovableBody().setProperty("gravityScale", "1")
        self.inLift = False
        sparks = self.keep(TolvaEngine.ParticleSystem("Level Updraft", "Level/Updraft"))
        sparks.setPosition(Vector3(LIFT_CENTRE.x, 0.1, LIFT_CENTRE.z))
        lamp = self.keep(TolvaEngine.SpotLight("Level Lamp"))
        lamp.setPosition(LIFT_CENTRE + Vector3(3, 9, 4))
        lamp.setDirection(Vector3(-3, -9, -4))
        lamp.setDiffuse(1.0, 0.9, 0.7)
        lamp.setOuterAngle(50)
        engine.getGraphics().setShadowsEnable(True)

    def buildGem(self):
        self.gemShape = self.keep(TolvaEngine.MeshObject("Level Gem", "level_gem.mesh"))
        self.gemShape.setPosition(GEM)
        self.glow = self.keep(TolvaEngine.BillboardEffect("Level Gem Glow", "Level/Spark"))
        self.glow.setColour(ColourValue(1, 0.8, 0.3, 1))
        self.glow.setSize(2.0, 2.0)
        self.gemShape.addChild(self.glow)
        self.gemTrigger = self.keep(TolvaEngine.Trigger(Vector3(1.5, 1.5, 1.5)))
        self.gemTrigger.setPosition(GEM)
        self.gemTrigger.eventEntered().connect(self.gemEntered)
        self.pickupSound = self.keep(TolvaEngine.Sound("Level Pickup Sound", "level/sounds/pickup.ogg"))
        self.pickupSound.setRelativeToListener(True)

    def gemEntered(self):
        if self.gemTaken:
            return
        self.gemTaken = True
        self.gemShape.setVisible(False)
        self.glow.setVisible(False)
        self.gem = Gem()
        self.sphere.getInventory().addItem(self.gem)
        self.pickupSound.play()
        self.lift.setIntensity(0.0)
        self.spentLift.setIntensity(SPENT_LIFT)
        self.showGoal("LevelGoalTaken.layout")
        log("gem taken at %.1f units up" % self.sphere.getPosition().y)

    def buildMagneticField(self):
        push = self.keep(TolvaEngine.GravityMap("level_push.gravity"))
        push.setPosition(PUSH_CORNER)
        push.setScale(PUSH_SCALE)
        push.setMode(TolvaEngine.GravityMap_OperationMode.MODE_AUTO)
        push.setMagnetic(True)
        push.setMagneticCharge(1.0)
        # Enough to turn a sphere's path, or to roll one at rest out of it at a walking pace; the
        # floor's rim stops it on the level's edge.
        push.setIntensity(PUSH_INTENSITY)
        # A charge of the field's sign: the field pushes the sphere against its vectors.
        self.sphere.getMovableBody().setProperty("charge", "1")
        for index, (x, z) in enumerate(((0, 0), (4, 0), (0, 4), (4, 4))):
            mark = self.keep(TolvaEngine.BillboardEffect("Level Field Mark %d" % index, "Level/Spark"))
            mark.setPosition(PUSH_CORNER + Vector3(x, 0.5, z))
            mark.setColour(ColourValue(0.4, 0.6, 1, 1))
            # Marks, not walls: a billboard keeps its set's default size of 100 units otherwise.
            mark.setSize(MARK_SIZE, MARK_SIZE)

    def buildScenery(self, engine):
        post = self.keep(TolvaEngine.PhysicsObject(self.physics.createBoxGeometry(POST)))
        post.getBase().setCollisionCategory(POST_CATEGORY)
        post.getBase().setCollisionPartners(Collidable.COLL_MOVABLE | Collidable.COLL_SPHERE)
        post.setPosition(WINDMILL + Vector3(0, POST.y / 2, 0))
        self.windmill = self.keep(TolvaEngine.MeshObject("Level Windmill", "level_windmill.mesh"))
        self.windmill.setPosition(WINDMILL)
        self.windmill.selectAnimation("Spin", True)
        self.windmill.setAnimationLooped(True)
        self.windmill.setShadowCast(True)
        trail = self.keep(TolvaEngine.RibbonTrailEffect("Level Sphere Trail", "Level/Trail"))
        trail.setLength(12)
        trail.setInitialWidth(0.6)
        trail.setWidthChange(0.4)
        trail.setInitialColour(0.5, 0.8, 1.0, 1.0)
        trail.setColourChange(0.6, 0.6, 0.3, 1.0)
        self.sphere.addChild(trail)
        self.trail = trail

    def buildSound(self, engine):
        music = engine.getAudio().getMusicManager()
        music.setBackground("level/music/background.ogg")
        music.addMotif("level/music/motif_rise.ogg", "Level Rise", 0.6)
        music.addMotif("level/music/motif_fall.ogg", "Level Fall", 0.4)
        music.setSpaceMinimum(4)
        music.setSpaceMaximum(12)
        music.playMotifs()
        self.music = music

    def buildHud(self, engine):
        # An engine without the GUI (a test's) plays the level without its display.
        self.gui = engine.getGui()
        self.hud = None
        self.goal = None
        if self.gui is not None:
            # The display's widgets are the console's; an engine without the console has not
            # loaded them.
            if not self.gui.isSchemeLoaded(GUI_SCHEME):
                self.gui.loadScheme(GUI_SCHEME_FILE)
            self.hud = self.gui.createHud("LevelHud.layout", "Level")
            self.gui.addChild(self.hud)
            self.showGoal("LevelGoal.layout")

    def showGoal(self, layout):
        """Puts the goal line of the layout over the HUD's top band, in place of the one shown."""
        if self.gui is None:
            return
        if self.goal is not None:
            self.gui.destroyWindow(self.goal)
        self.goal = self.gui.createHud(layout, "Level")
        self.gui.addChild(self.goal)

    def frame(self, seconds):
        self.windmill.advanceAnimation(seconds, True)
        if not self.gemTaken:
            self.gemShape.rotate(Vector3.UNIT_Y, seconds * 90)
        if self.gateOpening is not None and self.gateOpening < GATE_SECONDS:
            step = min(seconds, GATE_SECONDS - self.gateOpening)
            self.gateOpening += step
            self.gate.translate(Vector3(0, -GATE_SINK * step / GATE_SECONDS, 0))
            if self.gateOpening >= GATE_SECONDS:
                log("gate open")
        position = self.sphere.getPosition()
        inLift = abs(position.x - LIFT_CENTRE.x) < 4 and abs(position.z - LIFT_CENTRE.z) < 4 and position.y < 6
        if inLift != self.inLift:
            self.inLift = inLift
            log("sphere %s the updraft" % ("in" if inLift else "out of"))
        if inLift and self.gateOpening is None:
            log("gate opens behind the sphere")
            self.openGate()
        if inLift:
            # By the frame's time, so the sphere settles alike at any frame rate.
            body = self.sphere.getMovableBody()
            slowing = math.exp(-LIFT_DRAG * seconds)
            body.setLinearVelocity(body.getLinearVelocity() * slowing)
            body.setAngularVelocity(body.getAngularVelocity() * slowing)
        if self.waypoint is not None:
            self.steer(seconds)
        self.limitSpeed()
        self.keepInSight(seconds)
        self.clearWindmill()

    def limitSpeed(self):
        """Holds the rolling sphere's speed across the floor and its spin to the level's top pace;
        its fall stays free, and so does a flight, which the player steers at a speed of their
        own."""
        if self.game.getControls().getMode() != Spindlewake.GameControl_Mode.MODE_ROLL:
            return
        body = self.sphere.getMovableBody()
        velocity = body.getLinearVelocity()
        speed = math.hypot(velocity.x, velocity.z)
        if speed > TOP_SPEED:
            share = TOP_SPEED / speed
            body.setLinearVelocity(Vector3(velocity.x * share, velocity.y, velocity.z * share))
        spin = body.getAngularVelocity()
        turns = spin.length()
        if turns > TOP_SPEED:
            body.setAngularVelocity(spin * (TOP_SPEED / turns))

    def keepInSight(self, seconds):
        """Pitches the following camera up while a solid piece stands between it and the sphere,
        and back down toward the player's pitch once the way down is clear again. What the player
        does meanwhile counts: a raise holds (the camera sinks back no lower than the player took
        it), and a lowering stops where the sphere would be hidden."""
        camera = self.game.getCamera()
        if camera is None or camera.isLocal():
            # The player looks around from where the camera stands: the lift waits, and keeps the
            # pitch it returns to.
            self.leftPitch = None
            return
        centre = self.sphere.getPosition()
        target = centre - Vector3(0, SIGHT_BELOW, 0)

        def seen(pitch):
            return not self.hidden(orbited(camera, centre, pitch), target)

        pitch = camera.getPitch()
        eye = orbited(camera, centre, pitch)
        # Where the camera would stand now but for the player's hand: where the level left it, or,
        # for a camera pulled behind the sphere, at its pitch seen from where the sphere is now.
        before = self.leftPitch
        if before is not None and camera.isPulled():
            offset = self.leftEye - centre
            before = -math.degrees(math.asin(max(-1.0, min(1.0, offset.y / max(offset.length(), 1e-9)))))
        moved = 0.0 if before is None else pitch - before
        if moved < -PITCH_NOISE and self.ownPitch is not None:
            self.ownPitch = min(self.ownPitch, pitch)
        if moved > PITCH_NOISE and self.hidden(eye, target) and seen(before):
            self.pitchCamera(camera, centre, self.edgeOfSight(seen, before, pitch))
        elif self.hidden(eye, target):
            if self.ownPitch is None:
                self.ownPitch = pitch
            # At once rather than through the camera's smoothing, which a touch of the camera on a
            # piece empties: frame by frame, so the rise is smooth all the same, and no higher
            # than the sphere needs.
            higher = max(pitch - SIGHT_LIFT * seconds, -camera.getPitchLimit())
            if seen(higher):
                higher = self.edgeOfSight(seen, higher, pitch)
            self.pitchCamera(camera, centre, higher)
        elif self.ownPitch is not None:
            if pitch >= self.ownPitch:
                # Back at the player's pitch, or lowered past it by the player.
                self.ownPitch = None
            else:
                lower = min(self.ownPitch, pitch + SIGHT_RETURN * seconds)
                # Only while a camera a little lower still would see the sphere: it never sinks
                # back behind what it rose over.
                if seen(lower + SIGHT_RETURN_ROOM):
                    self.pitchCamera(camera, centre, lower)
        self.leftPitch = camera.getPitch()
        self.leftEye = orbited(camera, centre, self.leftPitch)

    @staticmethod
    def pitchCamera(camera, centre, pitch):
        """Puts the camera at the pitch at once, at its distance and turn. Placed rather than
        pitched: a camera pulled behind the sphere reads its pitch anew from where it stands after
        every step in which the sphere moved, which would undo a pitch that was only set."""
        camera.place(orbited(camera, centre, pitch), Vector3.ZERO)

    @staticmethod
    def edgeOfSight(seen, shown, hidden):
        """The pitch nearest the one that hides the sphere that still shows it, between the two."""
        for step in range(SIGHT_STEPS):
            middle = (shown + hidden) / 2
            if seen(middle):
                shown = middle
            else:
                hidden = middle
        return shown

    def clearWindmill(self):
        """Leaves the windmill out of the picture while the camera stands among its blades or by
        its post, or while one of them stands so close before the camera that it would hide the
        whole sphere."""
        camera = self.game.getCamera()
        if camera is None:
            return
        eye = camera.getPosition()
        shown = not (self.nearWindmill(eye) or self.windmillHides(eye, self.sphere.getPosition()))
        if shown != self.windmill.isVisible():
            self.windmill.setVisible(shown)

    @staticmethod
    def nearWindmill(eye):
        hub = WINDMILL + HUB
        fromHub = math.hypot(eye.x - hub.x, eye.y - hub.y)
        amongBlades = abs(eye.z - hub.z) < WINDMILL_ROOM and fromHub < BLADE_REACH + WINDMILL_ROOM
        fromPost = math.hypot(eye.x - WINDMILL.x, eye.z - WINDMILL.z)
        byPost = eye.y < POST.y + WINDMILL_ROOM and fromPost < POST.x / 2 + WINDMILL_ROOM
        return amongBlades or byPost

    @staticmethod
    def windmillHides(eye, centre):
        """Whether the post, or a blade wherever the rotor has turned it, covers the whole picture
        of the sphere: seen at a share t of the way to the sphere, the sphere is t times its
        radius across there."""
        line = centre - eye
        across = line.x * line.x + line.z * line.z
        if across > 1e-12:
            # Where the line passes the post's axis.
            t = ((WINDMILL.x - eye.x) * line.x + (WINDMILL.z - eye.z) * line.z) / across
            if 0 < t < 1:
                offset = abs((WINDMILL.x - eye.x) * line.z - (WINDMILL.z - eye.z) * line.x)
                offset /= math.sqrt(across)
                height = eye.y + line.y * t
                if offset + SPHERE_RADIUS * t <= POST.x / 2 and height + SPHERE_RADIUS * t <= POST.y:
                    return True
        hub = WINDMILL + HUB
        if abs(line.z) > 1e-9:
            # Where the line crosses the blades' plane.
            t = (hub.z - eye.z) / line.z
            if 0 < t < 1 and SPHERE_RADIUS * t <= BLADE_HALF_WIDTH:
                crossing = eye + line * t
                return math.hypot(crossing.x - hub.x, crossing.y - hub.y) < BLADE_REACH
        return False

    def hidden(self, eye, target):
        gate = (self.gate.getPosition(), GATE[1], Vector3.UNIT_Y, 0)
        return any(cuts(piece, eye, target) for piece in self.pieces + [gate])

    def steer(self, seconds):
        """The autopilot: pushes toward the next waypoint, then starts the path again."""
        position = self.sphere.getPosition()
        if self.waypoint == len(PATH):
            # At the end of the path the updraft has the sphere for a while.
            self.hover += seconds
            if self.hover < HOVER_SECONDS:
                return
            self.hover = 0.0
            self.waypoint = 0
            body = self.sphere.getMovableBody()
            body.setLinearVelocity(Vector3(0, 0, 0))
            body.setAngularVelocity(Vector3(0, 0, 0))
            self.sphere.setPosition(Vector3(0, 1, 8))
            return
        target = PATH[self.waypoint]
        offset = Vector3(target.x - position.x, 0, target.z - position.z)
        if offset.length() < 1.0:
            self.waypoint += 1
            return
        self.sphere.getMovableBody().addForce(offset.normalisedCopy() * AUTOPILOT_FORCE)

    def describe(self):
        """One line for the console and the log: where the sphere is and what has happened."""
        p = self.sphere.getPosition()
        return "Level: sphere at %.2f %.2f %.2f, gate %s, gem %s" % (
            p.x, p.y, p.z, "open" if self.gateOpening is not None else "closed",
            "taken" if self.gemTaken else "waiting")

    def shutdown(self):
        global current
        current = None
        if self.gem is not None:
            self.sphere.getInventory().removeItem(self.gem)
            self.gem = None
        self.sphere.removeChild(self.trail)
        if self.hud is not None:
            self.gui.removeChild(self.goal)
            self.gui.removeChild(self.hud)
        self.music.stopMotifs()
        self.music = None
        while self.objects:
            self.objects.pop()
        self.sphere = None
        self.game = None
