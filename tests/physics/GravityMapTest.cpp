// Gravity maps: the field they read, whom they push and how hard, a sphere followed through a
// field at several frame rates, overlapping maps, grids without cells, refused values, and maps
// or objects destroyed in callbacks.
#include "GravityFixture.h"

#include "core/Exceptions.h"
#include "support/CommaDecimalLocale.h"
#include "support/LogCapture.h"
#include "physics/SinglePhysical.h"
#include "physics/Trigger.h"
#include "platform/OdeBoxGeometry.h"

#include <OgreMath.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

using namespace tolva;

namespace {

// A quarter turn about Y, used to check that the field turns with the map's node.
const Ogre::Quaternion TURN_Y(Ogre::Degree(90), Ogre::Vector3::UNIT_Y);

// Adds to GravityFixture helpers for the small grid and for measuring the push at a point.
class GravityMaps : public tolva::test::GravityFixture {
protected:
    /// small.gmap: at (1, 2, 3), cell size 2, counts (4, 2, 1); cell (i, j, k) holds (i, j, k + 1).
    std::unique_ptr<GravityMap> makeSmallMap(float intensity, GravityMap::OperationMode mode = GravityMap::MODE_AUTO)
    {
        auto map = makeMap("small.gmap");
        map->setIntensity(intensity);
        map->setMode(mode);
        return map;
    }

    /// The velocity one step of 0.01 s gives a unit mass at rest there.
    Ogre::Vector3 pushAt(const Ogre::Vector3& position, const std::map<std::string, std::string>& properties = {})
    {
        auto sphere = makeSphere(position);
        // Properties are set before the frame, so the first step already reads them.
        for (const auto& property : properties) {
            sphere->setProperty(property.first, property.second);
        }
        frame(0.01f);
        // Dividing by the step turns velocity gained from rest into push per second, e.g. 0.015
        // after one step gives 1.5.
        return sphere->getLinearVelocity() / 0.01f;
    }
};

/// The engine starts in a process that has taken a locale writing numbers with a decimal comma.
class GravityMapsUnderACommaDecimalLocale : public GravityMaps {
protected:
    void SetUp() override
    {
        // An empty string means the comma locale was taken. Anything else is the reason to skip,
        // which happens before the base SetUp, so the engine is never started for a skipped test.
        const std::string unavailable = tolva::test::takeCommaDecimalLocale();
        if (!unavailable.empty()) {
            GTEST_SKIP() << unavailable;
        }
        // The base SetUp runs only after the locale is taken, so the engine starts under it.
        GravityMaps::SetUp();
    }
};

} // namespace

// Each world point is the corner (1, 2, 3) plus the turned, scaled local point at cell size 2. For
// example, (3.5, 1.5, 0.5) unturned at scale 1 gives (8, 5, 4), which should read cell (3, 1, 0),
// i.e. (3, 1, 1) * 1.5. The vector also scales with the node: at scale 2 the same cell gives (3,
// 1, 1) * 2 * 1.5.
TEST_F(GravityMaps, FieldFollowsTheNodeAndEndsAtTheGridsFaces)
{
    const struct {
        Ogre::Quaternion turn;
        float scale;
        Ogre::Vector3 local; // in cells of the unscaled grid, from its corner
        Ogre::Vector3 cell;  // the vector found there, zero for outside
    } cases[] = {
        {Ogre::Quaternion::IDENTITY, 1, {0.5f, 0.5f, 0.5f}, {0, 0, 1}},
        {Ogre::Quaternion::IDENTITY, 1, {3.5f, 1.5f, 0.5f}, {3, 1, 1}},
        {Ogre::Quaternion::IDENTITY, 1, {-0.5f, 0.5f, 0.5f}, {0, 0, 1}},
        {Ogre::Quaternion::IDENTITY, 1, {0.5f, 0.5f, -0.75f}, {0, 0, 1}},
        {Ogre::Quaternion::IDENTITY, 1, {-1, 0.5f, 0.5f}, Ogre::Vector3::ZERO},
        {Ogre::Quaternion::IDENTITY, 1, {4, 0.5f, 0.5f}, Ogre::Vector3::ZERO},
        {Ogre::Quaternion::IDENTITY, 1, {1e30f, 0.5f, 0.5f}, Ogre::Vector3::ZERO},
        {TURN_Y, 1, {3.5f, 1.5f, 0.5f}, {3, 1, 1}},
        {Ogre::Quaternion::IDENTITY, 2, {3.5f, 1.5f, 0.5f}, {3, 1, 1}},
        {TURN_Y, 2, {4.5f, 1.5f, 0.5f}, Ogre::Vector3::ZERO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.local << " scale " << c.scale);
        // Manual mode is enough here because getGravity reads the field whatever the mode.
        auto map = makeSmallMap(1.5f, GravityMap::MODE_MANUAL);
        map->setOrientation(c.turn);
        map->setScale(Ogre::Vector3(c.scale));
        const Ogre::Vector3 world = Ogre::Vector3(1, 2, 3) + c.turn * (c.local * 2 * c.scale);
        EXPECT_TRUE(map->getGravity(world).positionEquals(c.turn * c.cell * c.scale * 1.5f, 1e-5f))
            << map->getGravity(world);
    }
    // The centre is the corner plus half of (4, 2, 1) cells of size 2: (1, 2, 3) + (4, 2, 1) = (5,
    // 4, 4).
    EXPECT_TRUE(makeSmallMap(1)->getWorldCentrePosition().positionEquals(Ogre::Vector3(5, 4, 4), 1e-5f));
}

TEST_F(GravityMaps, EachCellOfAGridWithThreeDifferentCountsGivesItsOwnVector)
{
    // uneven.gmap: at (1, 2, 3), cell size 2, counts (3, 4, 5); cell (i, j, k) holds (i, j, k + 1).
    // The index of each of these cells changes when two counts, or two of i, j and k, are
    // exchanged, and stays inside the grid.
    const Ogre::Vector3 cells[] = {{1, 2, 0}, {2, 1, 3}, {0, 3, 4}, {2, 3, 1}};
    for (const Ogre::Vector3& cell : cells) {
        SCOPED_TRACE(testing::Message() << "cell " << cell);
        auto map = makeMap("uneven.gmap");
        map->setIntensity(0.5f);
        map->setMode(GravityMap::MODE_AUTO);
        // For example, cell (1, 2, 0) has its centre at (1, 2, 3) + (3, 5, 1) = (4, 7, 4) and
        // holds (1, 2, 1), halved by the intensity to (0.5, 1, 0.5).
        const Ogre::Vector3 centre = Ogre::Vector3(1, 2, 3) + (cell + 0.5f) * 2;
        const Ogre::Vector3 expected = (cell + Ogre::Vector3::UNIT_Z) * 0.5f;
        EXPECT_TRUE(map->getGravity(centre).positionEquals(expected, 1e-5f)) << map->getGravity(centre);
        // The push a body actually gets must match the field read, not only getGravity.
        const Ogre::Vector3 push = pushAt(centre);
        EXPECT_TRUE(push.positionEquals(expected, 1e-4f)) << push;
    }
}

// The point (2, 3, 4) lies in cell (0, 0, 0), which holds (0, 0, 1). The table expects unreadable
// gravityScale values to count as 1. For a magnetic map with non-zero charge the expected factor
// is minus map charge times object charge times gravityScale, e.g. -(2 * 1) * 0.5 = -1, and with
// intensity 2, -(-1 * -2) * 2 = -4. A magnetic map of charge 0 acts like a plain one, and an
// object with no charge gets nothing from a charged magnetic map.
TEST_F(GravityMaps, PushFollowsTheObjectsScaleAndCharge)
{
    const GravityMap::OperationMode AUTO = GravityMap::MODE_AUTO, MANUAL = GravityMap::MODE_MANUAL;
    const struct {
        GravityMap::OperationMode mode;
        float intensity;
        bool magnetic;
        float charge; // the map's
        std::map<std::string, std::string> properties;
        float factor;
    } cases[] = {
        {AUTO, 0, false, 0, {}, 0},
        {MANUAL, 1, false, 0, {}, 0},
        {AUTO, 1, false, 0, {}, 1},
        {AUTO, 1, false, 0, {{"gravityScale", "0.5"}}, 0.5f},
        {AUTO, 1, false, 0, {{"gravityScale", "half"}}, 1},
        {AUTO, 1, false, 0, {{"gravityScale", "nan"}}, 1},
        {AUTO, 1, true, 2, {{"charge", "1"}, {"gravityScale", "0.5"}}, -1},
        {AUTO, 1, true, 0, {{"charge", "1"}, {"gravityScale", "0.5"}}, 0.5f},
        {AUTO, 1, true, 2, {{"charge", "0"}}, 0},
        {AUTO, 1, true, 2, {{"gravityScale", "3"}}, 0},
        {AUTO, 2, true, -1, {{"charge", "-2"}}, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.magnetic << " " << c.charge << " " << c.factor);
        auto map = makeSmallMap(c.intensity, c.mode);
        map->setMagnetic(c.magnetic);
        map->setMagneticCharge(c.charge);
        // getGravity gives the raw field times intensity, however the map is set to push.
        EXPECT_EQ(Ogre::Vector3(0, 0, c.intensity), map->getGravity(Ogre::Vector3(2, 3, 4))) << "in any mode";
        EXPECT_TRUE(pushAt(Ogre::Vector3(2, 3, 4), c.properties).positionEquals(Ogre::Vector3(0, 0, c.factor), 1e-4f));
    }
}

TEST_F(GravityMaps, PropertiesChangedBetweenFramesTakeEffect)
{
    auto map = makeSmallMap(2);
    auto sphere = makeSphere(Ogre::Vector3(2, 3, 4));
    const struct {
        const char* scale; // null removes the property
        float factor;
    } changes[] = {{"3", 3}, {nullptr, 1}, {"0.5", 0.5f}};
    for (const auto& change : changes) {
        // A null entry removes gravityScale, which must bring the factor back to 1.
        change.scale ? sphere->setProperty("gravityScale", change.scale) : sphere->removeProperty("gravityScale");
        const float before = sphere->getLinearVelocity().z;
        frame(0.01f);
        // The velocity gained in this one frame, divided by 0.01, should be intensity 2 times the
        // current factor.
        EXPECT_NEAR(2 * change.factor, (sphere->getLinearVelocity().z - before) / 0.01f, 1e-3f);
    }
}

TEST_F(GravityMaps, ChangesBetweenStepsDecideTheNextPush)
{
    using Sphere = std::unique_ptr<MovableObject>;
    const Ogre::Vector3 inside(2, 3, 4);
    const auto sensed = [](MovableObject& o) {
        // Re-adds the gravity bit to the partner mask. The new-geometry case calls it after
        // setGeometry.
        o.setCollisionPartners(o.getCollisionPartners() | PhysicalBase::COLL_GRAVITY);
    };
    const struct {
        const char* what;
        std::function<void(Sphere& sphere, Sphere& other)> change;
        float push; // along z in the next step, per second
    } cases[] = {
        {"nothing", [](Sphere&, Sphere&) {}, 1},
        {"not collidable", [](Sphere& s, Sphere&) { s->setCollidable(false); }, 0},
        {"disabled", [](Sphere& s, Sphere&) { s->setEnabled(false); }, 0},
        {"its geometry disabled", [](Sphere& s, Sphere&) { s->getGeometry(0)->disable(); }, 0},
        {"enabled again after a step",
            [&](Sphere& s, Sphere&) {
                s->setEnabled(false);
                frame(0.01f);
                s->setEnabled(true);
            },
            1},
        {"no gravity partner", [](Sphere& s, Sphere&) { s->setCollisionPartners(19); }, 0},
        {"its geometry moved out of the box",
            [](Sphere& s, Sphere&) { s->setOffsetPosition(Ogre::Vector3(0, 0, 20)); }, 0},
        {"a new geometry off its centre",
            [&](Sphere& s, Sphere&) {
                s->setGeometry(0, mPhysics->createSphereGeometry(0.25f));
                sensed(*s);
                s->setOffsetPosition(Ogre::Vector3(0, 0, 0.01f));
            },
            1},
        {"twice the mass", [&](Sphere& s, Sphere&) { s->setMass(mPhysics->createMass(s->getGeometry(0), 2)); }, 0.5f},
        {"another destroyed", [](Sphere&, Sphere& other) { other.reset(); }, 1},
        {"destroyed and made again",
            [&](Sphere& s, Sphere& other) {
                s.reset();
                other.reset();
                // A new sphere in the old one's place must be sensed, and it must pick up its own
                // gravityScale of 2.
                s = makeSphere(inside);
                s->setProperty("gravityScale", "2");
            },
            2},
        {"made after the first step", [&](Sphere& s, Sphere&) { s = makeSphere(inside); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto map = makeSmallMap(1);
        Sphere sphere = makeSphere(inside);
        Sphere other = makeSphere(inside + Ogre::Vector3(2, 0, 0));
        // Steps are counted from before the first frame, so the other sphere's expected velocity
        // includes any extra frame a case runs.
        const unsigned long made = mPhysics->getStepCount();
        frame(0.01f);
        c.change(sphere, other);
        const float before = sphere->getLinearVelocity().z;
        frame(0.01f);
        EXPECT_NEAR(c.push, (sphere->getLinearVelocity().z - before) / 0.01f, 1e-3f);
        // Two cases destroy the other sphere, leaving nothing to check.
        if (other) {
            // Intensity 1 adds 0.01 to the velocity each 0.01 s step: 0.02 after the usual two
            // steps, 0.03 when a case runs one more frame.
            EXPECT_NEAR(0.01f * (mPhysics->getStepCount() - made), other->getLinearVelocity().z, 1e-4f)
                << "the other sphere, pushed in every step";
        }
    }
}

TEST_F(GravityMapsUnderACommaDecimalLocale, ReadTheObjectsNumbersWithADecimalPoint)
{
    auto map = makeSmallMap(2);
    // "0.5" must still read as one half, so intensity 2 gives a push of 1.
    EXPECT_TRUE(
        pushAt(Ogre::Vector3(2, 3, 4), {{"gravityScale", "0.5"}}).positionEquals(Ogre::Vector3(0, 0, 1), 1e-4f));
}

TEST_F(GravityMaps, SensesOnlyObjectsThatMeetItsBox)
{
    const struct {
        const char* what;
        float scale;
        Ogre::Vector3 local; // in the map node's frame
        std::function<void(MovableObject&)> prepare;
        bool pushed;
    } cases[] = {
        {"inside", 1, {1, 1, 1}, [](MovableObject&) {}, true},
        {"no gravity partner", 1, {1, 1, 1}, [](MovableObject& o) { o.setCollisionPartners(19); }, false},
        {"not collidable", 1, {1, 1, 1}, [](MovableObject& o) { o.setCollidable(false); }, false},
        {"disabled", 1, {1, 1, 1}, [](MovableObject& o) { o.setEnabled(false); }, false},
        {"below, touching", 1, {-0.2f, 1, 1}, [](MovableObject&) {}, true},
        {"below, apart", 1, {-1, 1, 1}, [](MovableObject&) {}, false},
        {"below a stretched grid", 2, {-0.1f, 3, 0.5f}, [](MovableObject&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto map = makeSmallMap(1);
        map->setScale(Ogre::Vector3(c.scale));
        // The sphere is placed in the map node's frame, scaled with the grid, so the stretched
        // case stays just below the stretched grid.
        auto sphere = makeSphere(Ogre::Vector3(1, 2, 3) + c.local * c.scale);
        c.prepare(*sphere);
        frame(0.01f);
        // Only pushes along +z count, since every cell of small.gmap holds a positive z.
        EXPECT_EQ(c.pushed, sphere->getLinearVelocity().z > 0) << sphere->getLinearVelocity();
    }
}

TEST_F(GravityMaps, OverlappingMapsEachAddTheirForceOncePerStep)
{
    const struct {
        const char* what;
        std::function<void(GravityMap& older, GravityMap& newer)> prepare;
        float push; // along z, per step of 0.01 s
    } cases[] = {
        {"both push", [](GravityMap&, GravityMap&) {}, 1 + 3},
        {"the newer has no rule for an uncharged object",
            [](GravityMap&, GravityMap& newer) { newer.setMagnetic(true); }, 1},
        {"the newer in manual mode", [](GravityMap&, GravityMap& newer) { newer.setMode(GravityMap::MODE_MANUAL); }, 1},
        {"the older moved away", [](GravityMap& older, GravityMap&) { older.setPosition(Ogre::Vector3(50, 0, 0)); }, 3},
        {"the older pulling back", [](GravityMap& older, GravityMap&) { older.setIntensity(-5); }, -5 + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto older = makeSmallMap(1);
        // Both maps are made before the sphere. Their pushes add: 1 + 3 = 4 per second when both
        // act.
        auto newer = makeSmallMap(3);
        c.prepare(*older, *newer);
        auto sphere = makeSphere(Ogre::Vector3(2, 3, 4));
        // Two steps in one frame: each map pushes once in each step.
        frame(0.02f);
        // Asserting the sub-step count keeps a different stepping from being mistaken for a double
        // push.
        ASSERT_EQ(2u, mPhysics->getSubStepCount());
        EXPECT_NEAR(c.push * 2, sphere->getLinearVelocity().z / 0.01f, 1e-3f);
    }
}

TEST_F(GravityMaps, AGridWithoutCellsHoldsNoPointAndPushesNothing)
{
    // empty.gmap: at the origin, cell size 1, counts (0, 3, 3).
    auto map = makeMap("empty.gmap");
    map->setIntensity(1);
    map->setMode(GravityMap::MODE_AUTO);
    // The points lie inside the y and z extents but the grid has no cells along x, so no point is
    // inside the grid.
    for (const Ogre::Vector3& point : {Ogre::Vector3(-0.5f, 0.5f, 0.5f), Ogre::Vector3(0, 0, 0), Ogre::Vector3(0.5f)}) {
        EXPECT_EQ(Ogre::Vector3::ZERO, map->getGravity(point)) << point;
    }
    auto sphere = makeSphere(Ogre::Vector3(-0.5f, 0.5f, 0.5f));
    frame(0.01f);
    // A sphere at the first of those points gets no push at all.
    EXPECT_EQ(Ogre::Vector3::ZERO, sphere->getLinearVelocity());
}

TEST_F(GravityMaps, ValuesThatAreNotFiniteAreRefusedAndChangeNothing)
{
    // A holder shared by all cases. Its scale must stay at unit after a refused holder change.
    GameObject holder(mSceneManager->getRootSceneNode()->createChildSceneNode());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::function<void(GravityMap&)> call;
    } cases[] = {
        {"intensity NaN", [&](GravityMap& map) { map.setIntensity(nan); }},
        {"intensity infinite", [&](GravityMap& map) { map.setIntensity(-inf); }},
        {"charge NaN", [&](GravityMap& map) { map.setMagneticCharge(nan); }},
        {"scale NaN", [&](GravityMap& map) { map.setScale(Ogre::Vector3(1, nan, 1)); }},
        {"scale infinite", [&](GravityMap& map) { map.setScale(Ogre::Vector3(inf)); }},
        {"scaled by NaN", [&](GravityMap& map) { map.scale(Ogre::Vector3(nan)); }},
        {"scaled past what the physics space takes", [&](GravityMap& map) { map.scale(Ogre::Vector3(1e30f)); }},
        // The sensor box's offset (half the grid, (4, 2, 1)) grows with the world scale.
        {"scaled until the grid's offset passes 1e7", [&](GravityMap& map) { map.scale(Ogre::Vector3(1e4f, 1e4f, 1)); }},
        {"under a holder scaled until the offset passes 1e7",
            [&](GravityMap& map) {
                holder.addChild(&map);
                holder.setScale(Ogre::Vector3(1e4f, 1e4f, 1));
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto map = makeSmallMap(1);
        // Each case starts from scale 1e3, so a refused value that leaked through would show in
        // the checks.
        map->setScale(Ogre::Vector3(1e3f));
        EXPECT_THROW(c.call(*map), InvalidArgumentException);
        EXPECT_EQ(1, map->getIntensity());
        EXPECT_EQ(0, map->getMagneticCharge());
        EXPECT_EQ(Ogre::Vector3(1e3f), map->getScale());
        // The last case changes the holder rather than the map, so its scale is checked too.
        EXPECT_EQ(Ogre::Vector3::UNIT_SCALE, holder.getScale());
        // A frame after each refusal checks that stepping goes on.
        frame(0.01f);
    }
    // Scales that keep the offset within 1e7 stay accepted, and the steps take them.
    auto map = makeSmallMap(1);
    holder.addChild(map.get());
    holder.setScale(Ogre::Vector3(1e6f, 1e6f, 1));
    map->scale(Ogre::Vector3(1, 1, 1e6f));
    frame(0.01f);
    // The holder's (1e6, 1e6, 1) times the map's (1, 1, 1e6) gives 1e6 on every axis, and the
    // offset (4e6, 2e6, 1e6) stays within 1e7.
    EXPECT_EQ(Ogre::Vector3(1e6f), map->getWorldScale());
}

// small.gmap's sensor box lies (4, 2, 1) into the map: under a scale of 1e7 its place in the
// world is past what the physics can take, so such a map is refused as it is made.
TEST_F(GravityMaps, AMapWhoseSensorWouldLieBeyond1e7WhereItIsMadeIsRefused)
{
    Ogre::SceneNode* root = mSceneManager->getRootSceneNode();
    for (Ogre::SceneNode* parent : {root, root->createChildSceneNode()}) {
        SCOPED_TRACE(parent == root ? "under the root" : "under a node");
        // Scaling x and y by 1e7 puts the offset at (4e7, 2e7, 1) the moment the map is made under
        // this parent.
        parent->setScale(Ogre::Vector3(1e7f, 1e7f, 1));
        EXPECT_THROW(GravityMap(fixture("small.gmap"), parent->createChildSceneNode()), InvalidArgumentException);
        // A refused map must not leave its grid data loaded.
        EXPECT_FALSE(mManager->isGravityDataLoaded(fixture("small.gmap")));
        frame(0.01f);
        // The parent's scale is restored, so the next parent and the final map start at unit
        // scale.
        parent->setScale(Ogre::Vector3::UNIT_SCALE);
    }
    auto map = makeSmallMap(1);
    // A normal map made after the refusals still pushes 1 per second in its first cell.
    EXPECT_NEAR(1.0f, pushAt(Ogre::Vector3(2, 3, 4)).z, 1e-3f);
}

// A holder scaled down along z keeps small.gmap's sensor (half the grid, (4, 2, 1), times the
// world scale) within 1e7 under a map scaled 2e7 along z: on its own the map's sensor would lie at
// 2e7. Every call that would leave it on its own is refused, and the steps go on.
TEST_F(GravityMaps, AMapThatOnlyItsHoldersScaleKeepsWithin1e7CannotBeTakenFromIt)
{
    const std::string warning = "Warning: Attempt to place a hierarchical where a physical object of it would be beyond 1e7.";
    GameObject holder(mSceneManager->getRootSceneNode()->createChildSceneNode());
    SinglePhysical physical(mPhysics->createSphereGeometry(1));
    const struct {
        const char* what;
        std::function<void(GravityMap&)> call;
    } cases[] = {
        {"removed by the holder", [&](GravityMap& map) { EXPECT_FALSE(holder.removeChild(&map)); }},
        {"made a root", [&](GravityMap& map) { map.setParent(nullptr); }},
        {"given a physical parent", [&](GravityMap& map) { map.setParent(&physical); }},
        {"added to a physical object", [&](GravityMap& map) { EXPECT_FALSE(physical.addChild(&map)); }},
    };
    // The holder is scaled before the maps are made, so each map's z of 2e7 is combined with 1e-7
    // as soon as it is set.
    holder.setScale(Ogre::Vector3(1, 1, 1e-7f));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto map = makeSmallMap(1);
        // The map joins the holder before its scale is raised, since on its own a z of 2e7 would
        // be refused.
        holder.addChild(map.get());
        map->setScale(Ogre::Vector3(1, 1, 2e7f));
        frame(0.01f);
        tolva::test::LogCapture log;
        c.call(*map);
        EXPECT_EQ(1, log.count(warning));
        EXPECT_EQ(&holder, map->getParent());
        // The physical object must not have taken the map as a child.
        EXPECT_TRUE(physical.isLeaf());
        EXPECT_NO_THROW(frame(0.01f));
        // 2e7 * 1e-7 = 2: the map is still under the holder's scale.
        EXPECT_NEAR(2, map->getWorldScale().z, 1e-5f);
    }
}

// A destroyed holder leaves the map its own scale, which nothing could refuse: the map senses
// nothing while its sensor would lie beyond 1e7, and pushes again once scaled back.
TEST_F(GravityMaps, AMapLeftBeyond1e7ByItsHoldersDestructionSensesNothingUntilScaledBack)
{
    auto map = makeSmallMap(1);
    auto holder = std::make_unique<GameObject>(mSceneManager->getRootSceneNode()->createChildSceneNode());
    holder->setScale(Ogre::Vector3(1, 1, 1e-7f));
    holder->addChild(map.get());
    map->setScale(Ogre::Vector3(1, 1, 2e7f));
    frame(0.01f);
    // The holder's destruction cannot be refused, so the map keeps its own z scale of 2e7.
    holder.reset();
    // (2, 3, 3.5) lies in the first cell of the map both at scale 2e7 and at scale 1 along z.
    auto sphere = makeSphere(Ogre::Vector3(2, 3, 3.5f));
    EXPECT_NO_THROW(frame(0.01f));
    // The sensor would lie beyond 1e7, so the sphere gets no push, yet the frame still runs.
    EXPECT_EQ(Ogre::Vector3::ZERO, sphere->getLinearVelocity());
    map->setScale(Ogre::Vector3::UNIT_SCALE);
    frame(0.01f);
    // Back at scale 1 the first cell holds (0, 0, 1), which adds 0.01 to the velocity in one step.
    EXPECT_NEAR(0.01f, sphere->getLinearVelocity().z, 1e-4f);
}

// field.gmap: 8 x 8 x 8 cells of 2 at (8, -8, -8), turned 90 degrees about z; cell (i, j, k) holds
// (1 + j / 4, -2 - i / 2, (k - 3.5) / 4). Bodies move by semi-implicit Euler steps.
TEST_F(GravityMaps, BodiesFollowTheFieldAlikeAtEveryFrameRate)
{
    const Ogre::Vector3 corner(8, -8, -8);
    // A quaternion with w = z = sqrt(0.5) is a quarter turn about z.
    const Ogre::Quaternion turn(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f));
    for (bool magnetic : {false, true}) {
        for (bool box : {false, true}) {
            for (float rate : {30.0f, 100.0f, 250.0f}) {
                SCOPED_TRACE(testing::Message() << "magnetic " << magnetic << " box " << box << " at " << rate);
                auto map = makeMap("field.gmap");
                map->setMode(GravityMap::MODE_AUTO);
                map->setIntensity(2);
                map->setMagnetic(magnetic);
                map->setMagneticCharge(2);
                std::unique_ptr<MovableObject> body;
                if (box) {
                    // A box meets the trigger's box at several contact points.
                    body = std::make_unique<MovableObject>(mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)), 1.0f);
                    // The box's only partner is the gravity map, so it meets nothing else.
                    body->setCollisionPartners(PhysicalBase::COLL_GRAVITY);
                } else {
                    body = makeSphere(Ogre::Vector3::ZERO);
                }
                body->setPosition(Ogre::Vector3(0.5f, 0.5f, 0.5f));
                body->setProperty("gravityScale", "0.5");
                body->setProperty("charge", "-1.5");
                // The factor is intensity 2 times gravityScale 0.5, times 3 for a magnetic map:
                // minus map charge 2 times charge -1.5.
                const float factor = 2 * 0.5f * (magnetic ? 3.0f : 1.0f);

                Ogre::Vector3 position(0.5f, 0.5f, 0.5f), velocity(Ogre::Vector3::ZERO);
                // Each rate runs one simulated second in frames of 1 / rate. The reference model
                // takes one 0.01 s step for every sub-step the physics reports in a frame, so both
                // run the same steps.
                for (int f = 0; f < int(rate); ++f) {
                    frame(1.0f / rate);
                    for (unsigned int s = 0; s < mPhysics->getSubStepCount(); ++s) {
                        // The inverse turn brings the offset from the corner into the grid's
                        // frame, and dividing by the cell size 2 gives fractional cell
                        // coordinates.
                        const Ogre::Vector3 cell = (turn.Inverse() * (position - corner)) / 2;
                        const float i = std::floor(cell.x), j = std::floor(cell.y), k = std::floor(cell.z);
                        // Semi-implicit Euler: the velocity is updated from the current cell
                        // first, then the new velocity moves the position.
                        velocity += turn * Ogre::Vector3(1 + j / 4, -2 - i / 2, (k - 3.5f) / 4) * factor * 0.01f;
                        position += velocity * 0.01f;
                    }
                }
                // Moving more than 2, one cell, ensures the path crosses cells and is not judged
                // inside a single one.
                EXPECT_GT(position.distance(Ogre::Vector3(0.5f, 0.5f, 0.5f)), 2.0f) << "crossed cells";
                EXPECT_TRUE(body->getPosition().positionEquals(position, 2e-3f)) << body->getPosition() << position;
            }
        }
    }
}

TEST_F(GravityMaps, DestroyingMapsOrTheirObjectsInCallbacksLeavesNothingBehind)
{
    // A wall inside the map that the pushed spheres touch.
    SinglePhysical wall(mPhysics->createBoxGeometry(Ogre::Vector3(2, 2, 0.5f)));
    // The wall lies just above the spheres inside the map, so the spheres pushed along +z touch
    // it.
    wall.setPosition(Ogre::Vector3(2, 3, 4.4f));
    auto map = makeSmallMap(1);
    auto first = makeSphere(Ogre::Vector3(2, 3, 4));
    {
        // scoped_connection disconnects when the block ends, so the map made next is not destroyed
        // by this slot.
        boost::signals2::scoped_connection slot
            = first->eventCollision().connect([&](PhysicalBase*, Contact*) { map.reset(); });
        frames(3, 0.01f);
        // The frames that follow the map's destruction must run without it.
        EXPECT_EQ(nullptr, map);
    }

    map = makeSmallMap(1);
    auto second = makeSphere(Ogre::Vector3(2, 3, 4));
    // The sphere destroys itself in its own slot, and the map it was in must survive.
    second->eventCollision().connect([&](PhysicalBase*, Contact*) { second.reset(); });
    frames(3, 0.01f);
    EXPECT_EQ(nullptr, second);
    EXPECT_NE(nullptr, map);

    Trigger level(Ogre::Vector3(1, 1, 1));
    level.setPosition(Ogre::Vector3(2, 3, 4));
    // The trigger reacts to movable objects, so first, still inside the map, enters it.
    level.setCollisionPartners(PhysicalBase::COLL_MOVABLE);
    // One slot destroys both the map and the sphere the map was pushing.
    level.eventEntered().connect([&] {
        map.reset();
        first.reset();
    });
    frames(3, 0.01f);
    EXPECT_EQ(nullptr, map);
    EXPECT_EQ(nullptr, first);
}
