// The shipped level swept over its whole floor rather than along routes: every roll key held from
// resting places spread over the floor keeps the sphere on it; a sphere left at rest anywhere comes
// into the camera's line of sight within 2 s; the camera zooms far out and never sinks below the
// rim outside the floor. The sweeps step the game at a fixed frame without drawing; a few places
// are drawn to check that the line of sight is what the player sees. The sanitized build sweeps a
// fixed third of the places.
#include "GameFixture.h"
#include "LevelPicture.h"

#include <OgreBone.h>
#include <OgreControllerManager.h>
#include <OgreEntity.h>
#include <OgreMesh.h>
#include <OgreSkeleton.h>
#include <OgreSubMesh.h>

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "input/GameControlRegistry.h"
#include "platform/OdeSpace.h"

namespace tolva::test {
namespace {

using Ogre::Vector3;

const float FrameSeconds = 0.02f;
/// Where the game starts the sphere, and the camera's offset from it there.
const Vector3 Start(0, 1, 8);
const Vector3 StartOffset(0, 3, 8);
/// The floor's top and its outer edge; the rim's top.
const float FloorTop = 0.0f;
const float FloorEdge = 20.0f;
const float RimTop = 1.5f;
/// The windmill's post (its axis).
const Vector3 Windmill(-12, 0, -11);
const float PostHalfWidth = 0.2f;
/// How far from the post's axis the blades reach, with the sphere's radius.
const float BladesReach = 2.6f + 1.0f;
/// The player's picture lies between the goal line and the key line of the level's display.
const int DisplayBand = 34;

#if defined(__SANITIZE_ADDRESS__)
const int PlaceStride = 3;
#else
const int PlaceStride = 1;
#endif

int framesOf(double seconds)
{
    return static_cast<int>(seconds / FrameSeconds + 0.5);
}

std::string keyNames(const std::vector<OIS::KeyCode>& keys)
{
    std::string names;
    for (OIS::KeyCode key : keys) {
        names += key == OIS::KC_W ? "W" : key == OIS::KC_A ? "A" : key == OIS::KC_S ? "S" : "D";
    }
    return names;
}

class LevelSweepTest : public GameFixture {
protected:
    void SetUp() override
    {
        start({});
        ASSERT_EQ("", mStartError) << python().getErrorString();
        Ogre::ControllerManager::getSingleton().setFrameDelay(FrameSeconds);
#if defined(__SANITIZE_ADDRESS__)
        mEngine->getGraphics()->setShadowsEnable(false);
#endif
        mEngine->getGraphics()->getWindow()->setActive(false);
        // The level's pieces take their places in the first physics step.
        play(0.2);
    }

    PlaySphere& sphere() { return *game().getPlaySphere(); }

    void play(double seconds)
    {
        for (int frame = 0, count = framesOf(seconds); frame < count; ++frame) {
            mEngine->frame(FrameSeconds);
        }
    }

    void press(const std::vector<OIS::KeyCode>& keys, bool down)
    {
        GameControlRegistry& registry = *game().getControlRegistry();
        for (OIS::KeyCode key : keys) {
            if (down) {
                registry.keyPressed(OIS::KeyEvent(nullptr, key, 0));
            } else {
                registry.keyReleased(OIS::KeyEvent(nullptr, key, 0));
            }
        }
    }

    /// The sphere at rest at the place, the camera at the start's offset from it, looking toward -z.
    void rest(const Vector3& place)
    {
        sphere().setPosition(place);
        sphere().getMovableBody()->setLinearVelocity(Vector3::ZERO);
        sphere().getMovableBody()->setAngularVelocity(Vector3::ZERO);
        camera().place(place + StartOffset, Vector3::ZERO);
    }

    void openGate()
    {
        python().executeStatement("import sys; sys.modules['scripts.level.Level'].current.openGate()");
        play(1.5);
    }

    /// The level's solid pieces: what the physics lets the sphere meet, other than the sphere.
    std::vector<dGeomID> solidPieces()
    {
        std::vector<dGeomID> pieces;
        dSpaceID space = physics().getDefaultSpace()->getSpaceID();
        for (int i = 0, count = dSpaceGetNumGeoms(space); i < count; ++i) {
            dGeomID geometry = dSpaceGetGeom(space, i);
            if (!dGeomIsSpace(geometry) && dGeomIsEnabled(geometry)
                && (dGeomGetCategoryBits(geometry) & PhysicalBase::COLL_FIXED)
                && (dGeomGetCollideBits(geometry) & PhysicalBase::COLL_SPHERE)) {
                pieces.push_back(geometry);
            }
        }
        return pieces;
    }

    bool touchesAny(dGeomID probe)
    {
        dContactGeom contact;
        for (dGeomID piece : solidPieces()) {
            if (dCollide(probe, piece, 1, &contact, sizeof contact) > 0) {
                return true;
            }
        }
        return false;
    }

    /// Whether the straight line from the eye to the point crosses none of the level's pieces.
    bool lineOfSight(const Vector3& eye, const Vector3& point)
    {
        const Vector3 line = point - eye;
        const Vector3 direction = line.normalisedCopy();
        dGeomID ray = dCreateRay(nullptr, line.length());
        dGeomRaySet(ray, eye.x, eye.y, eye.z, direction.x, direction.y, direction.z);
        const bool cut = touchesAny(ray);
        dGeomDestroy(ray);
        return !cut;
    }

    bool sphereInSight() { return lineOfSight(camera().getPosition(), sphere().getPosition()); }

    /// Whether a sphere the size of the play sphere would stand inside a piece there.
    bool insideAPiece(const Vector3& centre)
    {
        dGeomID probe = dCreateSphere(nullptr, 0.98);
        dGeomSetPosition(probe, centre.x, centre.y, centre.z);
        const bool inside = touchesAny(probe);
        dGeomDestroy(probe);
        return inside;
    }

    /// Seconds until the sphere, left at rest at the place, is in the line of sight (-1: not within
    /// two seconds, or not at their end).
    float secondsUntilInSight(const Vector3& place)
    {
        rest(place);
        float seen = -1.0f;
        for (int frame = 0; frame <= framesOf(2.0); ++frame) {
            if (frame > 0) {
                mEngine->frame(FrameSeconds);
            }
            if (sphereInSight()) {
                seen = seen < 0.0f ? frame * FrameSeconds : seen;
            } else {
                seen = -1.0f;
            }
        }
        return seen;
    }

    /// The pixels of a frame drawn now that the sphere gives in its own colours.
    int spherePixels()
    {
        Ogre::RenderWindow& window = *mEngine->getGraphics()->getWindow();
        std::vector<std::uint8_t> drawn;
        const LevelPicture picture = drawnWithObject(window, *mEngine->getGraphics()->getSceneManager(),
            [&](bool shown) { sphere().setVisible(shown); }, drawn);
        int found = 0;
        for (int y = DisplayBand; y + DisplayBand < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                found += drawn[static_cast<std::size_t>(y) * picture.width + x] && isSphereColour(picture.at(x, y));
            }
        }
        return found;
    }

    /// How low the windmill's blades come as they turn: the hub's height less their reach from it.
    float bladesLowest()
    {
        Ogre::Entity* windmill = mEngine->getGraphics()->getSceneManager()->getEntity("Level Windmill");
        const Ogre::MeshPtr& mesh = windmill->getMesh();
        Vector3 hub = Vector3::ZERO;
        for (Ogre::Node* node = mesh->getSkeleton()->getBone("Rotor"); node; node = node->getParent()) {
            hub += node->getInitialPosition();
        }
        Ogre::SubMesh* blades = mesh->getSubMesh("Blades");
        Ogre::VertexData* data = blades->useSharedVertices ? mesh->sharedVertexData : blades->vertexData;
        const Ogre::VertexElement* position = data->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
        Ogre::HardwareVertexBufferSharedPtr buffer = data->vertexBufferBinding->getBuffer(position->getSource());
        auto* bytes = static_cast<unsigned char*>(buffer->lock(Ogre::HardwareBuffer::HBL_READ_ONLY));
        float reach = 0.0f;
        for (std::size_t i = 0; i < data->vertexCount; ++i) {
            float* point = nullptr;
            position->baseVertexPointerToElement(bytes + (data->vertexStart + i) * buffer->getVertexSize(), &point);
            reach = std::max(reach, Ogre::Vector2(point[0] - hub.x, point[1] - hub.y).length());
        }
        buffer->unlock();
        return windmill->getParentSceneNode()->_getDerivedPosition().y + hub.y - reach;
    }

    /// What went wrong in the sweep of the keys from the place, one line a fault.
    std::string sweepKeys(const Vector3& place)
    {
        const float bladesTips = bladesLowest();
        const std::vector<std::vector<OIS::KeyCode>> keys = {{OIS::KC_W}, {OIS::KC_A}, {OIS::KC_S}, {OIS::KC_D},
            {OIS::KC_W, OIS::KC_A}, {OIS::KC_W, OIS::KC_D}, {OIS::KC_S, OIS::KC_A}, {OIS::KC_S, OIS::KC_D}};
        std::ostringstream faults;
        for (const auto& held : keys) {
            rest(place);
            play(0.2);
            press(held, true);
            Vector3 lowest = sphere().getPosition();
            Vector3 farthest = lowest;
            std::string windmill;
            for (int frame = 0; frame < framesOf(15.0); ++frame) {
                mEngine->frame(FrameSeconds);
                const Vector3 at = sphere().getPosition();
                lowest = at.y < lowest.y ? at : lowest;
                const float reach = std::max(std::fabs(at.x), std::fabs(at.z));
                farthest = reach > std::max(std::fabs(farthest.x), std::fabs(farthest.z)) ? at : farthest;
                const float fromPost = Ogre::Vector2(at.x - Windmill.x, at.z - Windmill.z).length();
                // Into the post (its half width and the radius, less what a contact sinks in), or
                // up among the blades.
                if (windmill.empty() && (fromPost < PostHalfWidth + 0.9f || (fromPost < BladesReach && at.y + 1.0f > bladesTips))) {
                    std::ostringstream where;
                    where << ", into the windmill at " << at;
                    windmill = where.str();
                }
            }
            press(held, false);
            if (!windmill.empty()) {
                faults << "\n  from " << place << " with " << keyNames(held) << windmill;
            }
            // Below the floor's top, or over the rim's middle (on top of it or past it).
            if (lowest.y < FloorTop + 0.5f || std::max(std::fabs(farthest.x), std::fabs(farthest.z)) > FloorEdge - 0.5f) {
                faults << "\n  from " << place << " with " << keyNames(held) << ": lowest " << lowest << ", farthest "
                       << farthest;
            }
        }
        return faults.str();
    }
};

class LevelContainmentTest : public LevelSweepTest, public ::testing::WithParamInterface<Vector3> { };

TEST_P(LevelContainmentTest, NoRollKeyHeldForFifteenSecondsTakesTheSphereOffTheFloor)
{
    EXPECT_EQ("", sweepKeys(GetParam()));
}

// The start, the four corners, behind the tall back block, in the magnetic field, beside the ramp,
// by the windmill, before the block to the left, behind the windmill's post, in line with the post
// beside the block to the left (at full speed into it) and behind the plate to the right (W+A rolls
// into the updraft's edge, which flings the sphere over the back block toward the rim).
const Vector3 RestingPlaces[] = {Start, Vector3(-17, 1, 17), Vector3(17, 1, 17), Vector3(-17, 1, -17),
    Vector3(17, 1, -17), Vector3(2, 1, -17), Vector3(-10, 1, -7), Vector3(14, 1, 4), Vector3(-9, 1, -13),
    Vector3(-6, 1, 2), Vector3(-12, 1, -15), Vector3(-11.5f, 1, 0.5f), Vector3(8.5f, 1, 12.5f)};

std::vector<Vector3> sweptPlaces()
{
    std::vector<Vector3> places;
    for (std::size_t i = 0; i < sizeof RestingPlaces / sizeof RestingPlaces[0]; i += PlaceStride) {
        places.push_back(RestingPlaces[i]);
    }
    return places;
}

INSTANTIATE_TEST_SUITE_P(RestingPlaces, LevelContainmentTest, ::testing::ValuesIn(sweptPlaces()));

TEST_F(LevelSweepTest, ASphereThatFallsIsPutBackWithTheCameraBehindItAsAtTheStart)
{
    // The camera taken far out and turned first, as a player might have left it.
    press({OIS::KC_PGDOWN, OIS::KC_LEFT}, true);
    play(2.0);
    press({OIS::KC_PGDOWN, OIS::KC_LEFT}, false);
    ASSERT_GT(camera().getFocalDistance(), 12.0f);
    sphere().setPosition(Vector3(25, -40, 0));
    play(1.0);
    EXPECT_LT(Start.distance(sphere().getPosition()), 0.1f) << "put back at the start";
    EXPECT_NEAR(StartOffset.length(), camera().getFocalDistance(), 0.5f);
    EXPECT_NEAR(-20.56f, camera().getPitch(), 2.0f);
    EXPECT_NEAR(Start.z + StartOffset.z, camera().getPosition().z, 0.5f) << "behind the sphere";
}

TEST_F(LevelSweepTest, ASphereAtRestAnywhereOnTheFloorComesIntoSightWithinTwoSeconds)
{
    std::ostringstream hidden;
    std::ostringstream skipped;
    int swept = 0;
    for (bool gateOpen : {false, true}) {
        if (gateOpen) {
            openGate();
        }
        int index = 0;
        for (int z = -18; z <= 18; z += 2) {
            for (int x = -18; x <= 18; x += 2) {
                const Vector3 place(static_cast<float>(x), 1.0f, static_cast<float>(z));
                if (index++ % PlaceStride != 0) {
                    continue;
                }
                if (insideAPiece(place)) {
                    skipped << " " << place;
                    continue;
                }
                ++swept;
                const float seconds = secondsUntilInSight(place);
                if (seconds < 0.0f) {
                    hidden << "\n  " << place << (gateOpen ? " (gate open)" : " (gate closed)") << ": sphere "
                           << sphere().getPosition() << ", camera " << camera().getPosition();
                }
            }
        }
    }
    std::cout << "Places inside the level's pieces, skipped:" << skipped.str() << "\n";
    EXPECT_GT(swept, 2 * 361 * 3 / 4 / PlaceStride) << "most of the floor is swept";
    EXPECT_EQ("", hidden.str());
}

TEST_F(LevelSweepTest, TheDrawnPictureShowsTheSphereWhereTheLineOfSightReachesIt)
{
    mEngine->getGraphics()->getWindow()->setActive(true);
    // At the start; against the front rim, the camera outside the floor; behind the tall back block,
    // hidden at first; behind the block to the left. Where the line of sight reaches the sphere's
    // centre the picture shows it; where it is cut, the sphere may still show in part.
    const struct {
        Vector3 place;
        bool hiddenAtFirst;
    } rows[] = {{Start, false}, {Vector3(0, 1, 18), false}, {Vector3(2, 1, -17), true}, {Vector3(-6, 1, -4), false}};
    for (const auto& row : rows) {
        rest(row.place);
        mEngine->frame(FrameSeconds);
        const bool seenFirst = sphereInSight();
        const int pixelsFirst = spherePixels();
        if (seenFirst) {
            EXPECT_GE(pixelsFirst, 20) << row.place << " at first";
        }
        if (row.hiddenAtFirst) {
            EXPECT_FALSE(seenFirst) << row.place;
            EXPECT_LT(pixelsFirst, 20) << row.place << " at first";
        }
        play(2.0);
        ASSERT_TRUE(sphereInSight()) << row.place;
        EXPECT_GE(spherePixels(), 20) << row.place << " after 2 s";
    }
}

TEST_F(LevelSweepTest, TheCameraRisenOverAPieceSinksBackOnceTheSphereIsInTheOpen)
{
    rest(Vector3(2, 1, -17));
    const float pitch = camera().getPitch();
    play(2.0);
    ASSERT_TRUE(sphereInSight());
    ASSERT_LT(camera().getPitch(), pitch - 10.0f) << "risen over the back block";
    // Out in the open beside the updraft, at rest.
    sphere().setPosition(Vector3(8, 1, -10));
    play(3.0);
    EXPECT_NEAR(pitch, camera().getPitch(), 1.0f);
    EXPECT_TRUE(sphereInSight());
}

TEST_F(LevelSweepTest, BehindTheBackBlockTheSphereIsNeverHiddenForLongWhileTheCameraTurnsAndSinks)
{
    // At three times the mouse sensitivity: the camera swung round, lowered, the sphere rolled on
    // along the back rim, the camera swung back.
    stop();
    extraConfig = "[Game]\nMouse Sensitivity=3\n";
    SetUp();
    rest(Vector3(5, 1, -18));
    const std::vector<std::pair<std::vector<OIS::KeyCode>, double>> holds
        = {{{OIS::KC_RIGHT}, 5.0}, {{OIS::KC_UP}, 1.2}, {{OIS::KC_W}, 2.5}, {{OIS::KC_LEFT}, 4.0}, {{}, 3.0}};
    float hidden = 0.0f;
    float longest = 0.0f;
    for (const auto& hold : holds) {
        press(hold.first, true);
        for (int frame = 0; frame < framesOf(hold.second); ++frame) {
            mEngine->frame(FrameSeconds);
            hidden = sphereInSight() ? 0.0f : hidden + FrameSeconds;
            longest = std::max(longest, hidden);
        }
        press(hold.first, false);
    }
    EXPECT_LT(longest, 2.0f) << "seconds hidden at a stretch";
}

TEST_F(LevelSweepTest, PageDownTakesTheCameraFarOutWithTheSphereInSight)
{
    play(0.5);
    press({OIS::KC_PGDOWN}, true);
    play(5.0);
    press({OIS::KC_PGDOWN}, false);
    EXPECT_GE(camera().getFocalDistance(), 30.0f);
    EXPECT_TRUE(sphereInSight()) << "camera " << camera().getPosition();
}

TEST_F(LevelSweepTest, TheCameraNeverStandsBelowTheRimsTopOutsideTheFloor)
{
    // Against each rim, the camera brought close and lowered, then turned and taken out again.
    std::ostringstream low;
    for (const Vector3& place : {Vector3(0, 1, 18), Vector3(18, 1, 0), Vector3(-18, 1, -10), Vector3(5, 1, -18)}) {
        rest(place);
        // The camera outside the rim nearest the sphere.
        const Vector3 outward(place.x > 17 ? 1.0f : place.x < -17 ? -1.0f : 0.0f, 0.0f,
            place.z > 17 ? 1.0f : place.z < -17 ? -1.0f : 0.0f);
        camera().place(place + outward * 8 + Vector3(0, 3, 0), Vector3::ZERO);
        const std::vector<std::pair<std::vector<OIS::KeyCode>, double>> holds
            = {{{OIS::KC_PGUP, OIS::KC_UP}, 3.0}, {{OIS::KC_UP}, 2.0}, {{OIS::KC_LEFT}, 1.5}, {{OIS::KC_PGDOWN}, 1.5},
                {{OIS::KC_RIGHT, OIS::KC_UP}, 3.0}};
        float lowest = 1e9f;
        Vector3 where;
        for (const auto& hold : holds) {
            press(hold.first, true);
            for (int frame = 0; frame < framesOf(hold.second); ++frame) {
                mEngine->frame(FrameSeconds);
                const Vector3 eye = camera().getPosition();
                if (std::max(std::fabs(eye.x), std::fabs(eye.z)) > FloorEdge && eye.y < lowest) {
                    lowest = eye.y;
                    where = eye;
                }
            }
            press(hold.first, false);
        }
        EXPECT_LT(lowest, 1e9f) << "the camera went outside the floor from " << place;
        if (lowest < RimTop) {
            low << "\n  from " << place << ": camera at " << where;
        }
    }
    // The camera put level with the sphere or below it, just past the floor's edge, as a turn or a
    // zoom would bring it there: the next frames show it over the rim.
    for (const Vector3& outward : {Vector3::UNIT_Z, Vector3::UNIT_X, Vector3::NEGATIVE_UNIT_X, Vector3::NEGATIVE_UNIT_Z}) {
        for (const float below : {0.0f, 1.0f}) {
            const Vector3 place = outward * 17.2f + Vector3(0, 1, 0);
            rest(place);
            camera().place(place + outward * 4 - Vector3(0, below, 0), Vector3::ZERO);
            for (int frame = 0; frame < 25; ++frame) {
                mEngine->frame(FrameSeconds);
                const Vector3 eye = camera().getPosition();
                if (std::max(std::fabs(eye.x), std::fabs(eye.z)) > FloorEdge && eye.y < RimTop) {
                    low << "\n  placed " << below << " below the sphere at " << place << ": camera at " << eye;
                    break;
                }
            }
        }
    }
    EXPECT_EQ("", low.str());
}

} // namespace
} // namespace tolva::test
