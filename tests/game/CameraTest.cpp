/*
 * Gtest checks of the game camera, each run on a fresh engine that GameFixture builds with a game
 * script that does nothing. Tests drive the camera through its setters and its request buckets.
 * They advance the engine with frame() or frames() and then compare the camera's clamped values,
 * position, orientation, written settings and captured log lines. The contact tests call
 * prePhysicsFrame, feed contact records through touch, and then call postPhysicsFrame, so the
 * contacts fall between the two calls. The local-view tests switch setLocal on and off and watch
 * the sling that carries the view back.
 */
#include "GameFixture.h"

#include <OgreCamera.h>
#include <OgreSceneManager.h>

#include <boost/any.hpp>

#include <cmath>
#include <limits>
#include <functional>

#include "core/ConfigFile.h"
#include "core/Exceptions.h"
#include "physics/Contact.h"
#include "physics/Physics.h"
#include "physics/PhysicsObject.h"
#include "platform/OdeSphereGeometry.h"
#include "physics/SinglePhysical.h"
#include "scene/MeshObject.h"

namespace tolva::test {
namespace {

using Ogre::Quaternion;
using Ogre::Vector3;

::testing::AssertionResult near(const Vector3& actual, const Vector3& expected, float tolerance = 1e-3f)
{
    // Ogre compares the two vectors component by component within the tolerance. The failure
    // message prints both, so a failed EXPECT_TRUE shows the numbers.
    if (actual.positionEquals(expected, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not near " << expected;
}

class CameraTest : public GameFixture {
protected:
    // Reads a [Game] key of the engine's configuration as a string. It passes "absent" as the
    // default, so a key that was never written reads as "absent" rather than as an empty string.
    std::string setting(const std::string& key)
    {
        return boost::any_cast<std::string>(mEngine->getConfigFile()->getValueDefault(
            "Game", ConfigFile::PT_STRING, key, boost::any(std::string("absent"))));
    }

    /// One contact of the camera's sphere, the camera named first or second in the record.
    void touch(Contact& contact, const Vector3& normal, float depth, bool cameraFirst)
    {
        // Fills in a contact record and hands it to the camera. Callers wrap one or more touch
        // calls between prePhysicsFrame and postPhysicsFrame, as the contact tests below do.
        contact.normal = normal;
        contact.penetrationDepth = depth;
        (cameraFirst ? contact.firstPhysical : contact.secondPhysical) = camera().getBase();
        (cameraFirst ? contact.secondPhysical : contact.firstPhysical) = &mWall;
        // The wall is passed both as the other object and inside the record, in whichever slot the
        // camera does not take.
        camera().collision(&mWall, &contact);
    }

    /// A partner for the contacts, far from the camera.
    SinglePhysical mWall{nullptr};
};

// After one frame the default camera has focal distance 10 and pitch 0, so it sits at (0, 0, 10)
// with no rotation and looks down -Z. The rendering camera hangs from the camera's scene node.
TEST_F(CameraTest, ANewCameraSitsTenUnitsBehindTheOriginLookingAtIt)
{
    frame();
    EXPECT_EQ(10.0f, camera().getFocalDistance());
    EXPECT_EQ(0.0f, camera().getPitch());
    EXPECT_TRUE(near(Vector3(0, 0, 10), camera().getPosition()));
    EXPECT_TRUE(camera().getOrientation().equals(Quaternion::IDENTITY, Ogre::Degree(0.01f)));
    EXPECT_TRUE(near(Vector3(0, 0, -1), camera().getDirection()));
    EXPECT_EQ(camera().getNode(), mEngine->getGraphics()->getCamera()->getParentSceneNode());
}

// A table of single actions, each followed by a check of all five limits. A case only sees its own
// action because the loop resets the camera before it.
TEST_F(CameraTest, DistanceAndPitchStayWithinTheirLimits)
{
    struct Case {
        const char* what;
        std::function<void(Camera&)> act;
        float distance, minimum, maximum, pitch, pitchLimit;
    };
    // Expected fields are distance, minimum, maximum, pitch and pitch limit. For example, a
    // minimum of 200 is cut to the maximum of 100, and the distance is pulled up to it. A pitch
    // limit of -1e8 ends as 90 while the pitch stays at 0.
    const Case cases[] = {
        {"distance past the maximum", [](Camera& c) { c.setFocalDistance(500); }, 100, 1, 100, 0, 85},
        {"negative minimum", [](Camera& c) { c.setMinimumFocalDistance(-5); }, 10, 0, 100, 0, 85},
        {"minimum past the maximum", [](Camera& c) { c.setMinimumFocalDistance(200); }, 100, 100, 100, 0, 85},
        {"maximum below the minimum", [](Camera& c) { c.setMaximumFocalDistance(0.5f); }, 1, 1, 1, 0, 85},
        {"negative pitch limit",
            [](Camera& c) {
                // The limit of -30 reads back as 30, and the pitch of -50 is then clamped to -30.
                c.setPitchLimit(-30);
                c.setPitch(-50);
            },
            10, 1, 100, -30, 30},
        {"pitch limit past a right angle",
            [](Camera& c) {
                // A limit of 120 is capped at 90, so the pitch of 100 stops at 90.
                c.setPitchLimit(120);
                c.setPitch(100);
            },
            10, 1, 100, 90, 90},
        {"pitch past the default limit", [](Camera& c) { c.setPitch(100); }, 10, 1, 100, 85, 85},
        {"distance far past the maximum", [](Camera& c) { c.setFocalDistance(1e8f); }, 100, 1, 100, 0, 85},
        {"minimum far past the maximum", [](Camera& c) { c.setMinimumFocalDistance(1e8f); }, 100, 100, 100, 0, 85},
        {"a far maximum",
            [](Camera& c) {
                // The maximum is raised first, so the request of 1e9 is clamped to 1e8 and not to
                // 100.
                c.setMaximumFocalDistance(1e8f);
                c.setFocalDistance(1e9f);
            },
            1e8f, 1, 1e8f, 0, 85},
        {"pitch far past the limit", [](Camera& c) { c.setPitch(-1e8f); }, 10, 1, 100, -85, 85},
        {"pitch limit far past a right angle", [](Camera& c) { c.setPitchLimit(-1e8f); }, 10, 1, 100, 0, 90},
        {"far requests wait in their buckets",
            [](Camera& c) {
                // These calls only fill buckets. No frame runs before the checks, so the current
                // values stay at the reset ones however large the requests are.
                c.addPitch(1e8f);
                c.addFocalDistance(-1e30f);
                c.rotate(1e8f);
            },
            10, 1, 100, 0, 85},
    };
    // The minimum is reset before the maximum so that no step is refused. After the "maximum below
    // the minimum" case both limits are 1, and setting the minimum to 1 first keeps it at or below
    // the new maximum of 100. The distance and pitch are set after their limits so they land
    // inside them.
    for (const Case& c : cases) {
        camera().setMinimumFocalDistance(1);
        camera().setMaximumFocalDistance(100);
        camera().setFocalDistance(10);
        camera().setPitchLimit(85);
        camera().setPitch(0);
        c.act(camera());
        EXPECT_EQ(c.distance, camera().getFocalDistance()) << c.what;
        EXPECT_EQ(c.minimum, camera().getMinimumFocalDistance()) << c.what;
        EXPECT_EQ(c.maximum, camera().getMaximumFocalDistance()) << c.what;
        EXPECT_EQ(c.pitch, camera().getPitch()) << c.what;
        EXPECT_EQ(c.pitchLimit, camera().getPitchLimit()) << c.what;
    }
}

// A zoom request of 500 is worked off over 300 frames of 0.02 s, which is 6 s. The distance must
// rise every frame and never pass the maximum of 100, and it ends within 0.01 of 100.
TEST_F(CameraTest, ZoomMovesSmoothlyUpToTheMaximumAndNoFurther)
{
    camera().addFocalDistance(500);
    float previous = camera().getFocalDistance();
    for (int i = 0; i < 300; ++i) {
        frame(0.02f);
        EXPECT_GE(camera().getFocalDistance(), previous);
        EXPECT_LE(camera().getFocalDistance(), 100.0f);
        previous = camera().getFocalDistance();
    }
    EXPECT_NEAR(100.0f, camera().getFocalDistance(), 0.01f);
}

// The exponent of 5 is capped at 1 in use, while the setting keeps "5". With an exponent of 1
// nothing moves: after 10 frames the distance and pitch are unchanged, and the yaw bucket still
// holds the whole 30.
TEST_F(CameraTest, ASmoothExponentOfOneHoldsTheCameraAndIsWrittenAsGiven)
{
    camera().setSmoothExponent(5);
    EXPECT_EQ(1.0f, camera().getSmoothExponent());
    EXPECT_EQ("5", setting("Smooth Exponent"));
    camera().rotate(30);
    camera().addPitch(20);
    camera().addFocalDistance(5);
    frames(10);
    EXPECT_EQ(10.0f, camera().getFocalDistance());
    EXPECT_EQ(0.0f, camera().getPitch());
    EXPECT_EQ(30.0f, camera().getYawBucket().getBucket());
    // The local view's smoothing is its own.
    EXPECT_EQ(0.01f, camera().getLocalYawBucket().getSmooth());

    // An exponent of 0 and a cutoff of -1 are both raised to float epsilon on the camera. The
    // distance bucket's own cutoff reads 0.
    camera().setSmoothExponent(0);
    EXPECT_EQ(std::numeric_limits<float>::epsilon(), camera().getSmoothExponent());
    camera().setSmoothCutoff(-1);
    EXPECT_EQ(std::numeric_limits<float>::epsilon(), camera().getSmoothCutoff());
    EXPECT_EQ(0.0f, camera().getDistanceBucket().getSmoothCutoff());
}

// The rows are NaN, the infinities, "1e39" (beyond float range) and a word. Each must fall back to
// 0.01 and log exactly one warning with the given text. The valid "0.5" is used as written and
// logs none.
TEST_F(CameraTest, ASmoothExponentThatIsNoFiniteNumberIsReplacedWithOneWarningNamingIt)
{
    const struct {
        const char* written;
        float used;
    } rows[] = {{"nan", 0.01f}, {"inf", 0.01f}, {"-inf", 0.01f}, {"1e39", 0.01f}, {"smooth", 0.01f}, {"0.5", 0.5f}};
    ConfigFile& config = *mEngine->getConfigFile();
    Ogre::SceneManager& scene = *mEngine->getGraphics()->getSceneManager();
    for (const auto& row : rows) {
        // A camera reads the setting as it is built, as the game's camera does at the start.
        config.setValueString("Game", "Smooth Exponent", row.written);
        // The log is cleared per row, so the counts below see only this camera's construction.
        mLog->clear();
        // Each row uses its own name, because Ogre's scene manager refuses a second camera with a
        // name it already has.
        Ogre::Camera* rendering = scene.createCamera(std::string("Smooth ") + row.written);
        {
            // The block ends the Camera's life before its rendering camera is destroyed below.
            Camera built(rendering);
            EXPECT_EQ(row.used, built.getSmoothExponent()) << row.written;
            EXPECT_EQ(row.used, built.getPitchBucket().getSmooth()) << row.written;
        }
        scene.destroyCamera(rendering);
        // Counts lines that start with "Warning:" (rfind at position 0 is a starts-with test) and
        // mention the key. This catches a second, differently worded warning that the exact-text
        // count would miss.
        int warnings = 0;
        for (const std::string& line : mLog->getLines()) {
            warnings += line.rfind("Warning:", 0) == 0 && line.find("Smooth Exponent") != std::string::npos;
        }
        // The expected text names the engine.cfg of this test's home, where the value was written.
        const std::string warning = "Warning: [Game] Smooth Exponent=" + std::string(row.written) + " in '"
            + mHome->dataFile("engine.cfg") + "' cannot be read as a finite number; 0.01 is used instead.";
        EXPECT_EQ(row.used == 0.5f ? 0 : 1, warnings) << row.written;
        EXPECT_EQ(row.used == 0.5f ? 0 : 1, mLog->count(warning)) << row.written;
    }
}

TEST_F(CameraTest, AContactPushesTheCameraOutWhicheverObjectTheRecordNamesFirst)
{
    // The record's normal points toward its first object.
    frame();
    // The camera takes either slot of the record. The normal is flipped with it, so in both runs
    // it points from the wall toward the camera, along +Y.
    for (bool cameraFirst : {true, false}) {
        camera().setFocalDistance(10);
        camera().setPitch(0);
        frame();
        // The offset is taken before the yaw request. The request must be dropped by the contact
        // and must not show in the offset.
        const Vector3 before = camera().getOffset();
        camera().rotate(45);
        camera().prePhysicsFrame();
        Contact contact;
        touch(contact, cameraFirst ? Vector3::UNIT_Y : Vector3::NEGATIVE_UNIT_Y, 0.3f, cameraFirst);
        camera().postPhysicsFrame();
        // A depth of 0.3 moves the camera 0.6 along the normal.
        EXPECT_TRUE(near(before + Vector3(0, 0.6f, 0), camera().getOffset())) << "camera first: " << cameraFirst;
        EXPECT_EQ(0.0f, camera().getYawBucket().getBucket()) << "camera first: " << cameraFirst;
        // Pushed 0.6 up from an offset of length 10, the distance becomes sqrt(10² + 0.6²) =
        // sqrt(100.36), about 10.018.
        EXPECT_NEAR(std::sqrt(100.36f), camera().getFocalDistance(), 0.001f);
        // With the camera 0.6 above the line at distance 10, it looks down by atan(0.6 / 10),
        // about 3.4 degrees, so the pitch falls below -3.
        EXPECT_LT(camera().getPitch(), -3.0f) << "raised above the focal point";
    }
}

// Contacts along +X at depth 0.1 and +Y at depth 0.3 sum, weighted by depth, to (0.1, 0.3, 0). The
// camera moves along that direction by 0.6, twice the deepest depth.
TEST_F(CameraTest, SeveralContactsPushAlongTheirWeightedSumByTheDeepest)
{
    frame();
    const Vector3 before = camera().getOffset();
    camera().prePhysicsFrame();
    Contact first, second;
    touch(first, Vector3::UNIT_X, 0.1f, true);
    touch(second, Vector3::UNIT_Y, 0.3f, true);
    camera().postPhysicsFrame();
    EXPECT_TRUE(near(before + Vector3(0.1f, 0.3f, 0).normalisedCopy() * 0.6f, camera().getOffset()));
}

// The test runs a following camera first and then a pulled one, both on the same target. The
// target moves 4 along -Z. A following camera keeps its offset. A pulled camera stays where it
// was, so its offset grows by (0, 0, 4) and is then scaled back to the old length.
TEST_F(CameraTest, APulledCameraKeepsItsPlaceAndAFollowingOneItsOffset)
{
    GameObject target;
    for (bool pulled : {false, true}) {
        target.setPosition(Vector3::ZERO);
        camera().setFocalPoint(&target);
        camera().setPulled(pulled);
        camera().setFocalDistance(10);
        frame();
        const Vector3 offset = camera().getOffset();
        target.setPosition(Vector3(0, 0, -4));
        frame();
        const Vector3 expected = pulled ? (offset + Vector3(0, 0, 4)).normalisedCopy() * offset.length() : offset;
        EXPECT_TRUE(near(expected, camera().getOffset())) << "pulled: " << pulled;
        EXPECT_TRUE(near(target.getPosition() + expected, camera().getPosition())) << "pulled: " << pulled;
        // setPulled is written to the "Pull Camera" setting as "Yes" or "No".
        EXPECT_EQ(pulled ? "Yes" : "No", setting("Pull Camera"));
    }
}

// Only a "resolution" change resets the aspect ratio, here to the window's 800 by 600. The
// collision radius reaches a corner of the near plane: sqrt(near² + halfHeight² + halfWidth²).
TEST_F(CameraTest, TheResolutionSetsTheAspectRatioAndTheCollisionSphere)
{
    Ogre::Camera* rendering = mEngine->getGraphics()->getCamera();
    rendering->setAspectRatio(3.0f);
    camera().propertyChanged("anything else");
    EXPECT_EQ(3.0f, rendering->getAspectRatio());
    camera().propertyChanged("resolution");
    EXPECT_FLOAT_EQ(800.0f / 600.0f, rendering->getAspectRatio());
    const float near = rendering->getNearClipDistance();
    const float halfHeight = std::tan(rendering->getFOVy().valueRadians() / 2) * near;
    const float halfWidth = halfHeight * 800.0f / 600.0f;
    EXPECT_FLOAT_EQ(
        std::sqrt(near * near + halfHeight * halfHeight + halfWidth * halfWidth), camera().getCollisionRadius());
}

// Placed straight above the focal point, the camera's pitch is clamped to -85 and its flat right
// vector is -X. Placed 200 away on +X, it is drawn in to the maximum distance of 100 after a frame
// and looks along -X.
TEST_F(CameraTest, PlacingLooksAtTheFocalPointWithinTheLimits)
{
    camera().place(Vector3(0, 10, 0), Vector3::ZERO);
    EXPECT_EQ(-85.0f, camera().getPitch());
    EXPECT_TRUE(near(Vector3::NEGATIVE_UNIT_X, camera().getXZRight()));
    camera().place(Vector3(200, 0, 0), Vector3::ZERO);
    frame();
    EXPECT_TRUE(near(Vector3(100, 0, 0), camera().getPosition()));
    EXPECT_TRUE(near(Vector3::NEGATIVE_UNIT_X, camera().getDirection()));
}

// Whatever the camera's yaw and pitch, the sky sphere's world orientation stays the identity.
// Removing it as a child clears the camera's sky sphere.
TEST_F(CameraTest, TheSkySphereKeepsAFixedWorldOrientationUntilItLeaves)
{
    MeshObject sky("Sky", "level_block.mesh");
    camera().setSkySphere(&sky);
    camera().rotate(70);
    camera().addPitch(20);
    frames(20);
    EXPECT_TRUE(sky.getWorldOrientation().equals(Quaternion::IDENTITY, Ogre::Degree(0.01f)));
    camera().removeChild(&sky);
    EXPECT_EQ(nullptr, camera().getSkySphere());
}

// The sky is made the camera's parent first. Taking it as the sky sphere would then form a cycle,
// so it is refused with a warning and the camera stays its child.
TEST_F(CameraTest, ASkySphereThatCarriesTheCameraIsRefusedAsTheHierarchyRefusesACycle)
{
    MeshObject sky("Sky", "level_block.mesh");
    ASSERT_TRUE(sky.addChild(&camera()));
    camera().setSkySphere(&sky);
    EXPECT_EQ(nullptr, camera().getSkySphere());
    EXPECT_EQ(&sky, camera().getParent());
    EXPECT_TRUE(mLog->contains("Warning: Attempt to add an ancestor of a hierarchical as its child."));
    frames(2);
    // Detaches the camera before the sky goes out of scope.
    sky.removeChild(&camera());
}

// Each call must throw InvalidArgumentException. Two frames later the position, orientation and
// distance of 10 must be as before, so nothing from a refused call reaches the view. The lambdas
// capture nan and inf by value.
TEST_F(CameraTest, NumbersThatWouldBreakTheViewAreRefusedAndTheViewStays)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<const char*, std::function<void(Camera&)>>> calls = {
        {"setPitch NaN", [=](Camera& c) { c.setPitch(nan); }},
        {"addPitch infinity", [=](Camera& c) { c.addPitch(-inf); }},
        {"rotate NaN", [=](Camera& c) { c.rotate(nan); }},
        {"setFocalDistance infinity", [=](Camera& c) { c.setFocalDistance(inf); }},
        {"addFocalDistance NaN", [=](Camera& c) { c.addFocalDistance(nan); }},
        {"setMinimumFocalDistance NaN", [=](Camera& c) { c.setMinimumFocalDistance(nan); }},
        {"setMaximumFocalDistance NaN", [=](Camera& c) { c.setMaximumFocalDistance(nan); }},
        {"setPitchLimit NaN", [=](Camera& c) { c.setPitchLimit(nan); }},
        {"setSmoothExponent NaN", [=](Camera& c) { c.setSmoothExponent(nan); }},
        {"setSmoothCutoff NaN", [=](Camera& c) { c.setSmoothCutoff(nan); }},
        {"place at NaN", [=](Camera& c) { c.place(Vector3(nan, 0, 0), Vector3::ZERO); }},
        {"place with an infinite right", [=](Camera& c) { c.place(Vector3(0, 0, 5), Vector3(inf, 0, 0)); }},
        {"place beyond float lengths", [=](Camera& c) { c.place(Vector3(3e19f, 0, 3e19f), Vector3::ZERO); }},
        {"place beyond the scene", [=](Camera& c) { c.place(Vector3(0, -2e15f, 0), Vector3::ZERO); }},
        {"lookAt beyond the scene", [=](Camera& c) { c.lookAt(Vector3(0, 2e15f, 0)); }},
        {"a turn whose sums would overflow", [=](Camera& c) { c.rotate(2e15f); }},
        {"a maximum distance beyond the scene", [=](Camera& c) { c.setMaximumFocalDistance(2e15f); }},
        {"a maximum distance of minus infinity", [=](Camera& c) { c.setMaximumFocalDistance(-inf); }},
        {"lookAt infinity", [=](Camera& c) { c.lookAt(Vector3(0, inf, 0)); }},
        {"setOrientation zero", [=](Camera& c) { c.setOrientation(Quaternion(0, 0, 0, 0)); }},
        {"setOrientation NaN", [=](Camera& c) { c.setOrientation(Quaternion(nan, 0, 1, 0)); }},
        {"setOrientation infinity", [=](Camera& c) { c.setOrientation(Quaternion(1, inf, 0, 0)); }},
    };
    // The baseline is taken after one frame, once the default view has been placed.
    frame();
    const Vector3 position = camera().getPosition();
    const Quaternion orientation = camera().getOrientation();
    for (const auto& call : calls) {
        EXPECT_THROW(call.second(camera()), InvalidArgumentException) << call.first;
        frames(2);
        EXPECT_TRUE(near(position, camera().getPosition())) << call.first;
        EXPECT_TRUE(camera().getOrientation().equals(orientation, Ogre::Degree(0.01f))) << call.first;
        EXPECT_EQ(10.0f, camera().getFocalDistance()) << call.first;
    }
}

TEST_F(CameraTest, AMaximumDistanceIsJudgedFromWhereTheFocalPointIs)
{
    // The camera may end that far from its focal point in any direction.
    struct Case {
        const char* what;
        Vector3 object, offset;
        float refused, taken;
    };
    const Case cases[] = {
        {"an object near the edge", Vector3(9e14f, 0, 0), Vector3::ZERO, 2e14f, 5e13f},
        {"an offset near the edge", Vector3::ZERO, Vector3(0, -9.5e14f, 0), 1e14f, 4e13f},
        {"an object and an offset, each halfway", Vector3(0, 0, 5e14f), Vector3(0, 0, 4e14f), 2e14f, 5e13f},
    };
    for (const Case& c : cases) {
        GameObject target;
        target.setPosition(c.object);
        camera().setFocalPoint(&target);
        camera().setFocalPointOffset(c.offset);
        EXPECT_THROW(camera().setMaximumFocalDistance(c.refused), InvalidArgumentException) << c.what;
        // A refused maximum leaves the previous one of 100 in place.
        EXPECT_EQ(100.0f, camera().getMaximumFocalDistance()) << c.what;
        EXPECT_NO_THROW(camera().setMaximumFocalDistance(c.taken)) << c.what;
        // Resets the maximum, offset and focal point before the target goes out of scope at the
        // end of the iteration.
        camera().setMaximumFocalDistance(100);
        camera().setFocalPointOffset(Vector3::ZERO);
        camera().setFocalPoint(nullptr);
    }
}

// The distance is first grown to nearly 1e9, for at most 300 frames. The target then jumps to 1e15
// on Z. The frames must not throw, and the camera must hold its place. Once the target returns,
// the camera follows again and ends within 1.01e9 of the origin.
TEST_F(CameraTest, AFocalPointThatWouldDragTheCameraBeyondTheSceneBoundLeavesItWhereItWas)
{
    GameObject target;
    camera().setFocalPoint(&target);
    camera().setMaximumFocalDistance(1e9f);
    camera().setFocalDistance(1e9f);
    for (int i = 0; i < 300 && camera().getFocalDistance() < 0.99e9f; ++i) {
        frame();
    }
    ASSERT_GT(camera().getFocalDistance(), 0.99e9f);
    frame();
    const Vector3 before = camera().getPosition();
    target.setPosition(Vector3(0, 0, 1e15f));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NO_THROW(frame());
    }
    EXPECT_TRUE(near(before, camera().getPosition()));
    target.setPosition(Vector3::ZERO);
    frame();
    EXPECT_LT(camera().getPosition().length(), 1.01e9f);
}

TEST_F(CameraTest, ATurnThatWouldTakeAPhysicalChildBeyondThePhysicsReachStopsWhereItStillFits)
{
    // (8e6, 0, 8e6) lies within 1e7 in every component; turned 45 degrees about y it would not.
    PhysicsObject child(mEngine->getPhysics()->createSphereGeometry(0.5f));
    // Turned 45 degrees, this point would have one component of 8e6 · √2, about 1.13e7, beyond
    // 1e7.
    child.setPosition(Vector3(8e6f, 0, 8e6f));
    ASSERT_TRUE(camera().addChild(&child));
    frame();
    camera().rotate(45);
    for (int i = 0; i < 60; ++i) {
        ASSERT_NO_THROW(frame()) << "frame " << i;
    }
    const Vector3 place = child.getWorldPosition();
    EXPECT_LE(std::max({std::fabs(place.x), std::fabs(place.y), std::fabs(place.z)}), 1e7f) << place;
    EXPECT_FALSE(camera().getOrientation().equals(Quaternion::IDENTITY, Ogre::Degree(1))) << "it turned as far as it could";
    // Detaches the child before it goes out of scope.
    camera().removeChild(&child);
}

TEST_F(CameraTest, AFocalObjectThatIsDestroyedIsForgotten)
{
    // The target is destroyed while it is still the focal point. The camera must report no focal
    // point, and the frames afterwards run without it.
    auto target = std::make_unique<GameObject>();
    camera().setFocalPoint(target.get());
    target.reset();
    EXPECT_EQ(nullptr, camera().getFocalPoint());
    frames(2);
}

// ---------------------------------------------------------------------------------------------
// Local view

TEST_F(CameraTest, EnteringTheLocalViewDropsOrbitRequestsAndCentresThePitchRange)
{
    // The orbit pitch of 30 shifts the local pitch range. The default ±85 becomes -85 + 30 = -55
    // and 85 + 30 = 115. Entering the local view also empties the pending yaw and zoom requests.
    camera().setPitch(30);
    camera().rotate(10);
    camera().addFocalDistance(5);
    camera().setLocal(true);
    EXPECT_EQ(0.0f, camera().getYawBucket().getBucket());
    EXPECT_EQ(0.0f, camera().getYawBucket().getValue());
    EXPECT_EQ(0.0f, camera().getDistanceBucket().getBucket());
    EXPECT_EQ(-55.0f, camera().getLocalPitchBucket().getMinimum());
    EXPECT_EQ(115.0f, camera().getLocalPitchBucket().getMaximum());
}

TEST_F(CameraTest, LookCommandsInTheLocalViewFollowTheInversionSettings)
{
    struct Case {
        bool invertX, invertY;
        float yaw, pitchAdded, pitchSet;
    };
    // Not inverted, a turn of 10 is stored as -10, an added pitch of 10 as +10 and a set pitch of
    // 10 as -10. Inverting both axes flips all three signs.
    const Case cases[] = {{false, false, -10, 10, -10}, {true, true, 10, -10, 10}};
    for (const Case& c : cases) {
        // Leaving and re-entering the local view starts each case from a fresh local view.
        camera().setLocal(false);
        camera().setLocal(true);
        frames(300); // lets the sling of the previous case end
        camera().setLocalXInverted(c.invertX);
        camera().setLocalYInverted(c.invertY);
        camera().setLocal(true);
        camera().rotate(10);
        camera().addPitch(10);
        EXPECT_EQ(c.yaw, camera().getLocalYawBucket().getBucket());
        EXPECT_EQ(c.pitchAdded, camera().getLocalPitchBucket().getBucket());
        camera().setPitch(10);
        EXPECT_EQ(c.pitchSet, camera().getLocalPitchBucket().getValue());
        // Zoom commands have no effect in the local view: the distance stays 10 and its bucket
        // stays empty.
        camera().setFocalDistance(50);
        camera().addFocalDistance(5);
        EXPECT_EQ(10.0f, camera().getFocalDistance());
        EXPECT_EQ(0.0f, camera().getDistanceBucket().getBucket());
        // Each inversion flag is written to its setting as "Yes" or "No".
        EXPECT_EQ(c.invertX ? "Yes" : "No", setting("Local X Invert"));
        EXPECT_EQ(c.invertY ? "Yes" : "No", setting("Local Y Invert"));
    }
}

TEST_F(CameraTest, LeavingTheLocalViewSlingsBackExactlyWhileTheOrbitAlreadyMoves)
{
    camera().setLocal(true);
    camera().rotate(40);
    camera().addPitch(-20);
    frames(100);
    EXPECT_FALSE(camera().getLocalOrientation().equals(Quaternion::IDENTITY, Ogre::Degree(1)));
    // The second call must leave the sling that the first one started running.
    camera().setLocal(false);
    camera().setLocal(false);
    EXPECT_TRUE(camera().isSlinging());
    // The orbit takes a yaw request while the sling still runs.
    camera().rotate(5);
    EXPECT_EQ(5.0f, camera().getYawBucket().getBucket());
    int frameCount = 0;
    // The loop is capped at 1000 frames so that a sling that never ends fails the test rather than
    // hanging it. At 0.02 s a frame, about 100 frames make the expected two seconds.
    while (camera().isSlinging() && frameCount < 1000) {
        frame(0.02f);
        ++frameCount;
    }
    EXPECT_NEAR(100, frameCount, 5) << "about two seconds";
    EXPECT_EQ(Quaternion::IDENTITY, camera().getLocalOrientation());
    EXPECT_EQ(0.0f, camera().getCurrentLocalRotation());
}

TEST_F(CameraTest, EnteringTheLocalViewDuringASlingStopsItLevel)
{
    camera().setPitch(20);
    frame();
    // lookAt in the orbit view swings the view. After 10 frames, entering the local view must stop
    // that swing. It keeps the turn reached so far without rolling: the combined x axis has no
    // vertical part.
    camera().lookAt(Vector3(5, -3, -8));
    frames(10);
    camera().setLocal(true);
    EXPECT_FALSE(camera().isSlinging());
    EXPECT_FALSE(camera().getLocalOrientation().equals(Quaternion::IDENTITY, Ogre::Degree(1)));
    const Quaternion scene = camera().getOrbitOrientation() * camera().getLocalOrientation();
    EXPECT_NEAR(0.0f, scene.xAxis().y, 1e-4f) << "no roll against the horizontal";
}

TEST_F(CameraTest, LookingAtAPointEndsLookingAtItAndHoldsLookCommandsUntilThen)
{
    camera().setPitch(25);
    frame();
    // The eye is taken in the orbit view before the local view is entered, and the target
    // directions are measured from it.
    const Vector3 eye = camera().getPosition();
    camera().setLocal(true);
    const Vector3 targets[] = {Vector3(0, 0, 0), Vector3(6, -4, -3), Vector3(-2, 9, 0)};
    for (const Vector3& target : targets) {
        camera().lookAt(target);
        // A turn requested while a lookAt is under way is not stored; the local yaw bucket stays
        // at 0.
        camera().rotate(30);
        EXPECT_EQ(0.0f, camera().getLocalYawBucket().getBucket());
        frames(300, 0.02f);
        EXPECT_FALSE(camera().isSlinging());
        // After 300 frames of 0.02 s, the view points exactly at the target and the right vector
        // is level.
        EXPECT_TRUE(near((target - eye).normalisedCopy(), camera().getDirection())) << target;
        EXPECT_NEAR(0.0f, camera().getRight().y, 1e-4f) << target;
    }
}

} // namespace
} // namespace tolva::test
