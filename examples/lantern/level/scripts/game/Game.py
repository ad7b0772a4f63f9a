"""The lantern example: a floor, a glowing lantern that a gravity map holds three units up, a
sound that hums where the lantern is, and the play sphere to roll under it with the default keys
(back at its start when it rolls off the floor's edge).

Everything built here stays referenced by this object until shutdown: the engine keeps plain
pointers to it, and an object a script lets go of is gone."""
import Spindlewake  # before GameSingleton.getInstance(): the game object then has the game's calls
import TolvaEngine
from TolvaEngine import PhysicalBase_CollidableType as Collidable
from TolvaValues.Ogre import Vector3

# The gravity map's grid is 3 x 6 x 3 cells of 1 unit from its corner; the lantern hovers in
# its middle column.
LIFT_CORNER = Vector3(-1.5, 0, -1.5)
LANTERN_START = Vector3(0, 3, 0)
SPHERE_START = Vector3(0, 1, 6)
# The torque the keys give: fit for a ball of radius 1 and mass 1, which the play sphere is.
ROLL_SPEED = 2.0
# Below this height the sphere has rolled off the floor's edge and is put back at its start.
FALL_LIMIT = -20.0


class Game:
    def __init__(self):
        engine = TolvaEngine.TolvaSingleton.getInstance()
        self.game = TolvaEngine.GameSingleton.getInstance()
        physics = engine.getPhysics()
        physics.setGravity(Vector3(0, -9.81, 0))

        # The floor: a fixed box for the physics, and the shipped floor mesh (its top at y = 0).
        self.floor = TolvaEngine.PhysicsObject(physics.createBoxGeometry(Vector3(40, 1, 40)))
        self.floor.getBase().setCollisionCategory(Collidable.COLL_FIXED)
        self.floor.getBase().setCollisionPartners(Collidable.COLL_MOVABLE | Collidable.COLL_SPHERE)
        self.floor.setPosition(Vector3(0, -0.5, 0))
        self.floorShape = TolvaEngine.MeshObject("Lantern Floor", "level_floor.mesh")

        self.light = TolvaEngine.DirectionalLight("Lantern Sun")
        self.light.setDirection(Vector3(-0.3, -0.8, -1))

        # The gravity map pushes nothing until it has an intensity and runs by itself.
        self.lift = TolvaEngine.GravityMap("lantern_lift.gravity")
        self.lift.setPosition(LIFT_CORNER)
        self.lift.setMode(TolvaEngine.GravityMap_OperationMode.MODE_AUTO)
        self.lift.setIntensity(1.0)

        # The lantern: a mesh that carries a body of mass 1 and follows it. The body's partners
        # include the gravity category, so that the map feels it; with the default partners it
        # would fall through the map to the floor.
        self.lantern = TolvaEngine.MeshObject("Lantern", "level_block.mesh")
        self.lantern.setMaterialName("Lantern/Glow")
        self.lanternBody = TolvaEngine.MovableObject(physics.createBoxGeometry(Vector3(1, 1, 1)), 1.0)
        self.lanternBody.setCollisionPartners(self.lanternBody.getCollisionPartners() | Collidable.COLL_GRAVITY)
        self.lantern.addChildAsBody(self.lanternBody)
        self.lantern.setPosition(LANTERN_START)
        # A child of the lantern's mesh, so heard from where the lantern is.
        self.hum = TolvaEngine.Sound("Lantern Hum", "audio/effects/sphere/roll_universal.ogg")
        self.hum.setLoop(True)
        self.lantern.addChild(self.hum)
        self.hum.play()

        # The play sphere: the game steers it with the keys of controls.cfg, and the camera follows.
        self.sphere = Spindlewake.PlaySphere("PlaySphere", "play_sphere.mesh")
        self.sphere.setPosition(SPHERE_START)
        self.game.setPlaySphere(self.sphere)
        self.game.getControls().setMode(Spindlewake.GameControl_Mode.MODE_ROLL)
        self.game.getControls().setSpeed(ROLL_SPEED)
        self.game.getCamera().place(SPHERE_START + Vector3(0, 2, 8), LANTERN_START)

    def frame(self, seconds):
        if self.sphere.getPosition().y < FALL_LIMIT:
            body = self.sphere.getMovableBody()
            body.setLinearVelocity(Vector3(0, 0, 0))
            body.setAngularVelocity(Vector3(0, 0, 0))
            self.sphere.setPosition(SPHERE_START)

    def shutdown(self):
        # The game forgets the sphere before it goes; then everything goes, children first.
        self.game.setPlaySphere(None)
        self.sphere = None
        self.hum = None
        self.lantern = None
        self.lanternBody = None
        self.lift = None
        self.light = None
        self.floorShape = None
        self.floor = None
