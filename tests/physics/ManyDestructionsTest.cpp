// Destroying many objects that rest on something: what each destruction visits of the frame's
// contact records and of the listener holders kept for it grows with its own contacts and
// holders, not with everybody's.
#include "PhysicsFixture.h"

#include "physics/CompoundPhysical.h"
#include "physics/Contact.h"
#include "physics/MovableObject.h"
#include "physics/SinglePhysical.h"
#include "platform/OdeBoxGeometry.h"

#include <memory>
#include <set>
#include <vector>

using namespace tolva;
using tolva::test::PhysicsFixture;

namespace {

struct QuietListener : CollisionListener {
    void collision(PhysicalBase*, Contact*) override { }
};

const int Crates = 200;

} // namespace

// Each destruction is measured by two global counters: the physics module's visits of contact
// records while forgetting a destroyed object, and the visits of listener holders. Both counters
// are read before and after the crates go, so only the destructions are counted.
TEST_F(PhysicsFixture, DestroyingRestingCratesVisitsTheirOwnContactsAndHoldersOnly)
{
    // The second row gives the floor two listener connections per crate, 400 in all, so the holder
    // counter has something per crate to walk; the first row measures contact records alone.
    const struct {
        const char* floor;
        bool waitsForEachCrate;
    } rows[] = {
        {"a floor nobody listens to", false},
        {"a compound floor waiting for each crate, and for its box meeting each crate", true},
    };
    mPhysics->setGravity(Ogre::Vector3(0, -9.81f, 0));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.floor);
        CompoundPhysical floor;
        // The 40 x 1 x 40 box lowered by half its height has its top at y = 0, so a unit crate
        // centred at y = 0.5 rests on it from the start.
        ode::Geometry* under = mPhysics->createBoxGeometry(Ogre::Vector3(40, 1, 40));
        ASSERT_TRUE(floor.addGeometry(under));
        under->setPosition(Ogre::Vector3(0, -0.5f, 0));
        std::vector<std::unique_ptr<MovableObject>> crates;
        QuietListener listener;
        std::vector<std::unique_ptr<Connection<CollisionListener>>> connections;
        // Crates are laid 15 to a row, 2 apart: i % 15 picks the column and i / 15 the row, so x
        // runs from -19 to 9 and z from -19 to 7 (row 13 for i = 199), all inside the floor's
        // half-extent of 20.
        for (int i = 0; i < Crates; ++i) {
            crates.push_back(
                std::make_unique<MovableObject>(mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)), 1.0f));
            crates.back()->setPosition(
                Ogre::Vector3(-19.0f + 2.0f * float(i % 15), 0.5f, -19.0f + 2.0f * float(i / 15)));
            if (row.waitsForEachCrate) {
                // The connection is owned by the vector, so it lives until the vector goes at the
                // end of this row's iteration.
                connections.emplace_back(floor.eventPhysicalCollision(crates.back().get()).connect(&listener));
                connections.emplace_back(
                    floor.eventGeometryPhysicalCollision(under, crates.back().get()).connect(&listener));
            }
        }
        // Three frames of 0.01 s leave the frame's contact records in place for the checks below.
        frames(3, 0.01f);
        const size_t records = mPhysics->getContactCount();
        ASSERT_GE(records, size_t(Crates)) << "every crate rests on the floor";
        const unsigned long contactVisits = mPhysics->_getForgetVisits();
        const unsigned long holderVisits = PhysicalBase::_getHolderVisits();

        // Every other crate goes first: the records of those that stay still name them.
        std::set<const PhysicalBase*> going;
        for (int i = 0; i < Crates; i += 2) {
            going.insert(crates[i].get());
        }
        // Counts the records that are still valid and name no crate that is about to be destroyed;
        // run before and after the destructions to show the others' records survive untouched.
        const auto staying = [&] {
            size_t count = 0;
            for (size_t i = 0; i < records; ++i) {
                const Contact* contact = mPhysics->getContact(i);
                const bool named = going.count(contact->firstPhysical) || going.count(contact->secondPhysical);
                count += contact->isValid() && !named ? 1 : 0;
            }
            return count;
        };
        const size_t kept = staying();
        // Half the crates (i odd) stay, and each rests on the floor with at least one record.
        ASSERT_GE(kept, size_t(Crates / 2));
        for (int i = 0; i < Crates; i += 2) {
            crates[i].reset();
        }
        // The loop runs over the record count taken before the destructions, so it also covers
        // records whose slots were cleared: none may still point at a destroyed crate.
        for (size_t i = 0; i < records; ++i) {
            const Contact* contact = mPhysics->getContact(i);
            EXPECT_FALSE(going.count(contact->firstPhysical) || going.count(contact->secondPhysical));
        }
        EXPECT_EQ(kept, staying()) << "the staying crates' records are kept";
        // Destroying the other half here also feeds both counters, so the bounds below cover all
        // 200 destructions.
        crates.clear();

        // The bound is on the total for 200 destructions, not per crate: if each destruction
        // walked every record the total would be about 200 * records, far over 4 * records.
        EXPECT_LE(mPhysics->_getForgetVisits() - contactVisits, 4 * records);
        // 4 * 200 = 800 visits allow a few per crate; with 400 holders in the second row, a walk
        // of every holder per destruction would need about 200 * 400.
        EXPECT_LE(PhysicalBase::_getHolderVisits() - holderVisits, 4ul * Crates);
        // A frame with only the floor left must still step after all the forgetting.
        frame(0.01f);
    }
}

TEST_F(PhysicsFixture, RemovingACompoundsGeometriesOneByOneVisitsTheirOwnHoldersOnly)
{
    // Each geometry gets two holders: one for its own collisions and one for its collisions with
    // the partner, 400 holders for 200 geometries.
    const unsigned int Geometries = 200;
    CompoundPhysical compound;
    SinglePhysical partner(mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)));
    for (unsigned int i = 0; i < Geometries; ++i) {
        ode::Geometry* geometry = mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1));
        ASSERT_TRUE(compound.addGeometry(geometry));
        compound.eventGeometryCollision(geometry);
        compound.eventGeometryPhysicalCollision(geometry, &partner);
    }
    // Snapshot taken after setup so only the removals are counted.
    const unsigned long holderVisits = PhysicalBase::_getHolderVisits();
    while (compound.getGeometryCount() > 0) {
        // Removing index 0 each time shifts the rest down, so the loop ends when the compound is
        // empty; the bound of 800 rules out a walk of all remaining holders on each removal.
        ASSERT_TRUE(compound.removeGeometry(0u));
    }
    EXPECT_LE(PhysicalBase::_getHolderVisits() - holderVisits, 4ul * Geometries);
}
