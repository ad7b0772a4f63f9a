// Objects, geometries and triggers destroyed or changed by the very slots that are reporting
// their collisions, and what a borrowing physics object may still touch.
#include "PhysicsFixture.h"

#include "physics/CompoundPhysical.h"
#include "physics/Contact.h"
#include "physics/MovableObject.h"
#include "physics/PhysicsObject.h"
#include "physics/SinglePhysical.h"
#include "physics/Trigger.h"
#include "platform/OdeBoxGeometry.h"
#include "platform/OdeSpace.h"
#include "platform/OdeSphereGeometry.h"

#include <OgreSceneNode.h>

#include <memory>
#include <new>
#include <vector>

using namespace tolva;
using tolva::test::PhysicsFixture;

namespace {

// Fixture with gravity pointing down and a fixed 20 x 1 x 20 ground centred at y = -0.5, so a unit
// crate centred at y = 0.5 rests on it, as makeCrate's own comment says.
class DestructionDuringDispatch : public PhysicsFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first because gravity and the ground both go through mPhysics.
        PhysicsFixture::SetUp();
        mPhysics->setGravity(Ogre::Vector3(0, -9.81f, 0));
        mGround = std::make_unique<SinglePhysical>(mPhysics->createBoxGeometry(Ogre::Vector3(20, 1, 20)));
        mGround->setPosition(Ogre::Vector3(0, -0.5f, 0));
        mGround->setCollisionCategory(PhysicalBase::COLL_FIXED);
        // The ground's partner mask names both the movable and the sphere category, so crates and
        // the spheres that the trigger test moves to COLL_SPHERE both collide with it.
        mGround->setCollisionPartners(PhysicalBase::COLL_MOVABLE | PhysicalBase::COLL_SPHERE);
    }

    void TearDown() override
    {
        // The ground goes before PhysicsFixture::TearDown runs, so it never outlives whatever that
        // teardown releases.
        mGround.reset();
        PhysicsFixture::TearDown();
    }

    /// A box resting on the ground: four contact points a step.
    std::unique_ptr<MovableObject> makeCrate()
    {
        auto crate = std::make_unique<MovableObject>(mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)), 1.0f);
        // Centred at y 0.5, the unit box's bottom face meets the ground's top face, so it touches
        // the ground from the first step.
        crate->setPosition(Ogre::Vector3(0, 0.5f, 0));
        return crate;
    }

    // Tests that build their own floor reset this first, so the crate's contacts come only from
    // that floor.
    std::unique_ptr<SinglePhysical> mGround;
};

} // namespace

// A crate makes several contacts with the ground in one step, so its signal would fire more than
// once if dispatch went on after the crate was destroyed; first == 1 checks that it stops.
TEST_F(DestructionDuringDispatch, ObjectDestroyedInItsOwnSlotRunsNoneOfItsLaterSlots)
{
    auto crate = makeCrate();
    int first = 0, later = 0;
    crate->eventCollision().connect([&](PhysicalBase*, Contact*) {
        ++first;
        // This destroys the object whose signal is in the middle of calling this slot.
        crate.reset();
    });
    // The two later slots are connected after the destroying one, so a correct dispatch must never
    // reach them.
    crate->eventCollision().connect([&](PhysicalBase*, Contact*) { ++later; });
    crate->eventCollision().connect([&](PhysicalBase*, Contact*) { ++later; });
    frame(0.01f);
    EXPECT_EQ(nullptr, crate);
    EXPECT_EQ(1, first);
    EXPECT_EQ(0, later);
    // Two more frames check that stepping carries on with the crate gone.
    frames(2, 0.01f);
}

namespace {

// Selects which of the trigger's two occupancy signals the parameterised test below hooks.
enum class Occupancy { Entered, Exited };

} // namespace

class TriggerDestroyedInItsSlot : public DestructionDuringDispatch, public ::testing::WithParamInterface<Occupancy> { };

TEST_P(TriggerDestroyedInItsSlot, RunsNoneOfItsLaterSlots)
{
    // The trigger box is centred at y 1 and the sphere at y 0.5, so the sphere is inside it from
    // the first frame.
    auto trigger = std::make_unique<Trigger>(Ogre::Vector3(2, 2, 2));
    trigger->setPosition(Ogre::Vector3(0, 1, 0));
    auto sphere = std::make_unique<MovableObject>(mPhysics->createSphereGeometry(0.5f), 1.0f);
    // COLL_SPHERE is in the ground's partner mask, so the sphere still rests on the ground.
    sphere->setCollisionCategory(PhysicalBase::COLL_SPHERE);
    sphere->setPosition(Ogre::Vector3(0, 0.5f, 0));
    // event refers to a signal owned by the trigger, and it dangles once a slot resets the
    // trigger, so nothing below uses it after the frames.
    Trigger::OccupancyEvent& event
        = GetParam() == Occupancy::Entered ? trigger->eventEntered() : trigger->eventExited();
    int first = 0, later = 0;
    event.connect([&] {
        ++first;
        trigger.reset();
    });
    event.connect([&] { ++later; });
    event.connect([&] { ++later; });
    // In the Entered case this frame reports the sphere inside and runs the destroying slot.
    frame(0.01f);
    if (GetParam() == Occupancy::Exited) {
        // In the Exited case no slot is hooked to Entered, so the first frame changes nothing;
        // moving the sphere to x = 10 takes it out of the trigger, and the following frames report
        // Exited.
        sphere->setPosition(Ogre::Vector3(10, 0.5f, 0));
        frames(2, 0.01f);
    }
    EXPECT_EQ(nullptr, trigger);
    EXPECT_EQ(1, first);
    EXPECT_EQ(0, later);
    frames(2, 0.01f);
}

// The name generator makes the two instances read .../Entered and .../Exited instead of numeric
// indices.
INSTANTIATE_TEST_SUITE_P(Events, TriggerDestroyedInItsSlot, ::testing::Values(Occupancy::Entered, Occupancy::Exited),
    [](const ::testing::TestParamInfo<Occupancy>& info) {
        return info.param == Occupancy::Entered ? "Entered" : "Exited";
    });

// The parameter is true when the slot replaces the geometry and false when it removes it.
class GeometryDeletedInASlot : public DestructionDuringDispatch, public ::testing::WithParamInterface<bool> { };

// The slot either removes the geometry the crate rests on or replaces it with another.
TEST_P(GeometryDeletedInASlot, LeavesNoContactPointingAtIt)
{
    const bool replace = GetParam();
    // Without the fixture's ground, under is the only thing the crate can rest on.
    mGround.reset();
    // floor is declared before crate, so at scope end the crate is destroyed first.
    CompoundPhysical floor;
    ode::Geometry* under = mPhysics->createBoxGeometry(Ogre::Vector3(4, 1, 4));
    ode::Geometry* beside = mPhysics->createBoxGeometry(Ogre::Vector3(4, 1, 4));
    ASSERT_TRUE(floor.addGeometry(under));
    ASSERT_TRUE(floor.addGeometry(beside));
    under->setPosition(Ogre::Vector3(0, -0.5f, 0));
    // beside sits 10 units away, so the crate never touches it.
    beside->setPosition(Ogre::Vector3(10, -0.5f, 0));
    auto crate = makeCrate();
    // Three frames settle the crate on under before the slot is connected.
    frames(3, 0.01f);
    bool deleted = false;
    int contactsAfter = 0;
    // The first call changes the floor while its contacts are being dispatched. Every later call,
    // in this dispatch or in a later step, must see contacts that no longer name under.
    crate->eventCollision().connect([&](PhysicalBase*, Contact* contact) {
        if (deleted) {
            ++contactsAfter;
            EXPECT_NE(under, contact->firstGeometry);
            EXPECT_NE(under, contact->secondGeometry);
            return;
        }
        deleted = true;
        if (replace) {
            // Index 0 is under, the first geometry added, so this swaps it for a new unit box.
            floor.setGeometry(0, mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)));
        } else {
            floor.removeGeometry(under);
        }
    });
    floor.eventGeometryCollision(under);
    frame(0.01f);
    ASSERT_TRUE(deleted);
    // After the frame, the contact list kept by the physics must not name under either.
    for (size_t i = 0; i < mPhysics->getContactCount(); ++i) {
        EXPECT_NE(under, mPhysics->getContact(i)->firstGeometry);
        EXPECT_NE(under, mPhysics->getContact(i)->secondGeometry);
    }
    // Further frames check that stepping goes on after the change.
    frames(2, 0.01f);
}

// Bool() gives false and then true, named Removed and Replaced.
INSTANTIATE_TEST_SUITE_P(Slot, GeometryDeletedInASlot, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Replaced" : "Removed"; });

namespace {

/// Who waits for collisions with what, on a compound floor of one big box.
enum class Waiting {
    /// The floor, for a crate.
    ObjectForPartner,
    /// The floor, for its box.
    CompoundForGeometry,
    /// The floor, for its box meeting a crate.
    CompoundForGeometryAndPartner
};

// Counts every collision call and ignores its arguments.
struct CountingListener : CollisionListener {
    int calls = 0;
    void collision(PhysicalBase*, Contact*) override { ++calls; }
};

} // namespace

// The partner goes and 20 of its kind are made after it: one is made where the partner was for
// sure (a crate destroyed and remade in place), the others wherever the allocator puts them,
// which is often the address of what went just before.
TEST_F(DestructionDuringDispatch, ListenersWaitingForAPartnerThatWentHearNothingMadeAfterIt)
{
    mGround.reset();
    // Makes a 20 x 1 x 20 box with its top at y 0. It is used for the first floor box and for the
    // 20 boxes made after it goes.
    const auto floorBox = [this] {
        ode::Geometry* box = mPhysics->createBoxGeometry(Ogre::Vector3(20, 1, 20));
        box->setPosition(Ogre::Vector3(0, -0.5f, 0));
        return box;
    };
    // Index -1 puts a crate at the original spot. Indices 0 to 18 lay crates in rows of five at x
    // = -8, -4, 0, 4, 8 and z = 2, 4, 6, 8, e.g. index 7 gives x = -8 + 4 * 2 = 0 and z = 2 + 2 *
    // 1 = 4, so no crate overlaps another.
    const auto placeCrate = [this](MovableObject* crate, int index) {
        crate->setPosition(index < 0
                ? Ogre::Vector3(0, 0.5f, 0)
                : Ogre::Vector3(-8.0f + 4.0f * float(index % 5), 0.5f, 2.0f + 2.0f * float(index / 5)));
    };
    for (const Waiting waiting :
        {Waiting::ObjectForPartner, Waiting::CompoundForGeometry, Waiting::CompoundForGeometryAndPartner}) {
        SCOPED_TRACE(waiting == Waiting::ObjectForPartner ? "object for a partner"
                : waiting == Waiting::CompoundForGeometry ? "compound for a geometry"
                                                          : "compound for a geometry and a partner");
        CompoundPhysical floor;
        ode::Geometry* under = floorBox();
        ASSERT_TRUE(floor.addGeometry(under));
        // The crate is held raw so that it can be destroyed and rebuilt in the same storage; the
        // delete at the end of the loop ends it.
        MovableObject* crate = makeCrate().release();
        CountingListener listener;
        PhysicalBase::CollisionListenerHolder& holder = waiting == Waiting::ObjectForPartner
            ? floor.eventPhysicalCollision(crate)
            : waiting == Waiting::CompoundForGeometry ? floor.eventGeometryCollision(under)
                                                      : floor.eventGeometryPhysicalCollision(under, crate);
        // The connection is owned here. Once the partner is gone it must report itself
        // disconnected without being destroyed first.
        std::unique_ptr<Connection<CollisionListener>> connection(holder.connect(&listener));
        frames(3, 0.01f);
        ASSERT_GT(listener.calls, 0) << "the listener hears what it waits for while it is there";
        // The count is cleared, so only calls after the partner went can make the later check
        // fail.
        listener.calls = 0;

        std::vector<std::unique_ptr<MovableObject>> crates;
        if (waiting == Waiting::CompoundForGeometry) {
            // Under is removed, and 20 new boxes are added to the same compound, any of which may
            // take its address.
            floor.removeGeometry(under);
            for (int i = 0; i < 20; ++i) {
                ASSERT_TRUE(floor.addGeometry(floorBox()));
            }
        } else {
            // An explicit destructor call followed by placement new gives a new crate at exactly
            // the old pointer value, so a holder that matched partners by address alone would see
            // its partner again.
            crate->~MovableObject();
            new (crate) MovableObject(mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)), 1.0f);
            placeCrate(crate, -1);
            for (int i = 0; i < 19; ++i) {
                crates.push_back(
                    std::make_unique<MovableObject>(mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)), 1.0f));
                placeCrate(crates.back().get(), i);
            }
        }
        // The connection must already be cut when the partner goes, before any further frame.
        EXPECT_FALSE(connection->isConnected());
        frames(3, 0.01f);
        EXPECT_EQ(0, listener.calls);
        // The rebuilt crate lives in the storage that make_unique allocated, so a plain delete
        // ends it.
        delete crate;
    }
}

TEST_F(DestructionDuringDispatch, AListenerThatDestroysItsPartnerEndsItsOwnWaiting)
{
    std::unique_ptr<MovableObject> crate = makeCrate();
    struct Destroying : CollisionListener {
        // Points at the test's own unique_ptr, so that reset() inside the callback empties the
        // variable that the expectations read.
        std::unique_ptr<MovableObject>* crate;
        int calls = 0;
        void collision(PhysicalBase*, Contact*) override
        {
            ++calls;
            crate->reset();
        }
    } listener;
    listener.crate = &crate;
    CountingListener later;
    std::unique_ptr<Connection<CollisionListener>> first(
        mGround->eventPhysicalCollision(crate.get()).connect(&listener));
    std::unique_ptr<Connection<CollisionListener>> second(mGround->eventPhysicalCollision(crate.get()).connect(&later));
    frame(0.01f);
    EXPECT_EQ(nullptr, crate);
    EXPECT_EQ(1, listener.calls);
    EXPECT_EQ(0, later.calls);
    // Both connections must end when their partner is destroyed, including the one whose listener
    // did the destroying.
    EXPECT_FALSE(first->isConnected());
    EXPECT_FALSE(second->isConnected());
    frames(2, 0.01f);
}

// The fixture's ground is not used here. The PhysicsObject borrows lent without owning it, and
// lent is destroyed first.
TEST_F(PhysicsFixture, BorrowingPhysicsObjectLetsGoOfAnObjectDestroyedBeforeIt)
{
    Ogre::SceneNode* node = mSceneManager->getRootSceneNode()->createChildSceneNode();
    auto lent = std::make_unique<SinglePhysical>(mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)));
    auto carrier = std::make_unique<PhysicsObject>(node, lent.get());
    lent.reset();
    // The carrier must drop its base and detach everything from its node when the borrowed object
    // goes.
    EXPECT_EQ(nullptr, carrier->getBase());
    EXPECT_EQ(0u, node->numAttachedObjects());
    // The carrier is then destroyed with nothing left to release.
    carrier.reset();
}

TEST_F(PhysicsFixture, CarryingTheOwnedObjectAgainKeepsItOwned)
{
    // Geometries in the default space are counted before the carrier exists, so the checks measure
    // only what the carrier adds.
    const int before = mPhysics->getDefaultSpace()->getGeometryCount();
    {
        // The carrier starts with no base. setBase with a freshly made geometry is expected to own
        // it.
        PhysicsObject carrier(mSceneManager->getRootSceneNode()->createChildSceneNode(), nullptr);
        carrier.setBase(mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)));
        // Setting the base it already holds must not drop the carrier's ownership, which the count
        // after the scope checks.
        carrier.setBase(carrier.getBase());
        EXPECT_EQ(before + 1, mPhysics->getDefaultSpace()->getGeometryCount());
    }
    EXPECT_EQ(before, mPhysics->getDefaultSpace()->getGeometryCount()) << "the owned object went with the carrier";
}
