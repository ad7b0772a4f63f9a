// The physics module: stepping inside frames, accumulators, the contact filter and dispatch.
#include "PhysicsFixture.h"

#include "core/Exceptions.h"
#include "physics/CollisionListener.h"
#include "physics/Contact.h"
#include "physics/MovableObject.h"
#include "physics/PhysicsListener.h"
#include "physics/PhysicsStepListener.h"
#include "physics/SinglePhysical.h"
#include "platform/OdeBody.h"
#include "platform/OdeBoxGeometry.h"
#include "platform/OdeBoxMass.h"
#include "platform/OdeCapsuleGeometry.h"
#include "platform/OdeContact.h"
#include "platform/OdeCylinderGeometry.h"
#include "platform/OdeMass.h"
#include "platform/OdeSphereGeometry.h"
#include "platform/OdeSphereMass.h"
#include "platform/OdeTriangleMeshGeometry.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreEntity.h>
#include <OgreMaterialManager.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace tolva;
using tolva::test::PhysicsFixture;

namespace {

class PhysicsModule : public PhysicsFixture {
protected:
    // The 20 x 1 x 20 box lowered by 0.5 has its top at y = 0; the fixed category makes it the
    // static ground for the tests.
    std::unique_ptr<SinglePhysical> makeGround()
    {
        auto ground = std::make_unique<SinglePhysical>(mPhysics->createBoxGeometry(Ogre::Vector3(20, 1, 20)));
        ground->setPosition(Ogre::Vector3(0, -0.5f, 0));
        ground->setCollisionCategory(PhysicalBase::COLL_FIXED);
        return ground;
    }

    std::unique_ptr<MovableObject> makeBall(const Ogre::Vector3& position, float mass = 1.0f)
    {
        // A radius of 0.5 means a ball resting on the ground has its centre at y = 0.5, the value
        // the tests check against.
        auto ball = std::make_unique<MovableObject>(mPhysics->createSphereGeometry(0.5f), mass);
        ball->setPosition(position);
        return ball;
    }
};

// Appends its name to a shared log on each call, so a test can read the order in which listeners
// were reached.
struct RecordingListener : CollisionListener {
    std::vector<std::string>* log;
    std::string name;
    RecordingListener(std::vector<std::string>* log, std::string name)
        : log(log)
        , name(std::move(name))
    {
    }
    void collision(PhysicalBase*, Contact*) override { log->push_back(name); }
};

} // namespace

TEST_F(PhysicsModule, SphereDroppedOntoStaticBoxComesToRest)
{
    mPhysics->setGravity(Ogre::Vector3(0, -9.81f, 0));
    auto ground = makeGround();
    auto ball = makeBall(Ogre::Vector3(0, 3, 0));
    // 400 frames of 0.01 s give 4 simulated seconds, time for a 2.5 m drop to settle.
    frames(400, 0.01f);
    EXPECT_NEAR(0.5f, ball->getPosition().y, 0.05f);
    EXPECT_LT(ball->getLinearVelocity().length(), 0.05f);
}

TEST_F(PhysicsModule, MovableRollsUnderTorque)
{
    mPhysics->setGravity(Ogre::Vector3(0, -9.81f, 0));
    // High friction makes the torque roll the ball instead of spinning it in place.
    mPhysics->setFriction(5.0f);
    auto ground = makeGround();
    auto ball = makeBall(Ogre::Vector3(0, 0.5f, 0));
    // 50 frames let the ball settle on the ground before torque is applied.
    frames(50, 0.01f);
    for (int i = 0; i < 100; ++i) {
        // A torque about -Z rolls the ball towards +X.
        ball->addTorque(Ogre::Vector3(0, 0, -2));
        frame(0.01f);
    }
    EXPECT_GT(ball->getPosition().x, 0.3f);
    EXPECT_GT(ball->getLinearVelocity().x, 0.1f);
    EXPECT_NEAR(0.5f, ball->getPosition().y, 0.05f);
}

namespace {

// No gravity, no contacts: velocities show exactly which steps a force acted in.
struct StepRate {
    float frameSeconds;
};

// The parameter is the length of one frame in seconds, against a step size of 0.01.
class SubSteps : public PhysicsFixture, public ::testing::WithParamInterface<float> { };

} // namespace

TEST_P(SubSteps, ImpulseActsOnceAndForceInEveryStepOfItsFrame)
{
    const float seconds = GetParam();
    auto ball = std::make_unique<MovableObject>(mPhysics->createSphereGeometry(0.5f), 2.0f);
    // With no collision partners nothing else touches the ball, so only the impulse and forces
    // change its velocity.
    ball->setCollisionPartners(0);
    // Impulse: whatever the frame rate, it changes the velocity by impulse / mass, once.
    ball->addImpulse(Ogre::Vector3(4, 0, 0));
    // At 1/250 s per frame the first step comes only in the third frame (0.004, 0.008, 0.012 s
    // accumulated); the loop waits for it, giving up after 10 frames.
    int framesUntilStep = 0;
    do {
        frame(seconds);
        ++framesUntilStep;
        if (!mPhysics->hasStepped()) {
            EXPECT_EQ(Ogre::Vector3(4, 0, 0), ball->getImpulse()) << "kept until a step takes it";
        }
    } while (!mPhysics->hasStepped() && framesUntilStep < 10);
    EXPECT_EQ(Ogre::Vector3::ZERO, ball->getImpulse());
    // An impulse of 4 on a mass of 2 gives 4 / 2 = 2.
    EXPECT_NEAR(2.0f, ball->getLinearVelocity().x, 1e-4f);
    frames(20, seconds);
    // Twenty more frames leave the velocity at 2: the impulse is not applied again.
    EXPECT_NEAR(2.0f, ball->getLinearVelocity().x, 1e-4f);

    // Force: added every frame, acts during each step of that frame; after the frame it is gone.
    unsigned int steps = 0;
    for (int i = 0; i < 30; ++i) {
        ball->addForce(Ogre::Vector3(0, 2, 0));
        ball->addTorque(Ogre::Vector3(0, 0, 1));
        frame(seconds);
        steps += mPhysics->getSubStepCount();
        EXPECT_EQ(Ogre::Vector3::ZERO, ball->getForce());
        EXPECT_EQ(Ogre::Vector3::ZERO, ball->getTorque());
    }
    // Each step lasts 0.01 s with force 2 on mass 2, adding 0.01 to the y velocity, so after n
    // steps it is n * 0.01.
    EXPECT_NEAR(steps * 0.01f * 2.0f / 2.0f, ball->getLinearVelocity().y, 1e-4f);
    EXPECT_GT(ball->getAngularVelocity().z, 0.0f);
    // 30 frames at this rate hold about 30 * seconds / 0.01 steps.
    EXPECT_NEAR(30 * seconds / 0.01f, float(steps), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, SubSteps, ::testing::Values(1.0f / 30, 1.0f / 100, 1.0f / 250));

TEST_F(PhysicsModule, ThreeStepsInOneFrameApplyTheImpulseOnlyInTheFirst)
{
    auto ball = std::make_unique<MovableObject>(mPhysics->createSphereGeometry(0.5f), 1.0f);
    ball->addImpulse(Ogre::Vector3(1, 0, 0));
    ball->addForce(Ogre::Vector3(0, 1, 0));
    // 0.03 s at a step size of 0.01 gives three steps; the impulse of 1 on mass 1 gives 1 once,
    // while the force of 1 acts in all three, 3 * 0.01 = 0.03.
    frame(0.03f);
    EXPECT_EQ(3u, mPhysics->getSubStepCount());
    EXPECT_NEAR(1.0f, ball->getLinearVelocity().x, 1e-4f);
    EXPECT_NEAR(0.03f, ball->getLinearVelocity().y, 1e-4f);
}

TEST_F(PhysicsModule, FrameWithoutStepDispatchesNothingAndClearsForces)
{
    mPhysics->setGravity(Ogre::Vector3(0, -9.81f, 0));
    auto ground = makeGround();
    auto ball = makeBall(Ogre::Vector3(0, 0.5f, 0));
    int collisions = 0;
    ball->eventCollision().connect([&](PhysicalBase*, Contact*) { ++collisions; });
    frame(0.01f);
    EXPECT_TRUE(mPhysics->hasStepped());
    EXPECT_GT(collisions, 0);
    collisions = 0;
    ball->addForce(Ogre::Vector3(1, 0, 0));
    // 0.001 s is less than one step, so no step runs: no contacts are recorded or dispatched, and
    // the force is dropped although it never acted.
    frame(0.001f);
    EXPECT_FALSE(mPhysics->hasStepped());
    EXPECT_EQ(0, collisions);
    EXPECT_EQ(0u, mPhysics->getContactCount());
    EXPECT_EQ(Ogre::Vector3::ZERO, ball->getForce());
}

TEST_F(PhysicsModule, StepSizesTimeScalesAndIntervalsThatCannotBeSimulatedAreRefused)
{
    // Besides zero and negative sizes, a tiny value, a denormal and infinity are refused.
    for (float size : {0.0f, -1.0f, 1e-9f, 1e-45f, std::numeric_limits<float>::infinity()}) {
        EXPECT_THROW(mPhysics->setStepSize(size), InvalidArgumentException) << size;
    }
    for (float scale : {-1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_THROW(mPhysics->setTimeScale(scale), InvalidArgumentException) << scale;
        EXPECT_THROW(mPhysics->setMaxInterval(scale), InvalidArgumentException) << scale;
    }
    // The refused calls left the defaults of 1 and 0.01 in place.
    EXPECT_FLOAT_EQ(1.0f, mPhysics->getTimeScale());
    EXPECT_FLOAT_EQ(0.01f, mPhysics->getStepSize());
    // 0.02 s at the kept step of 0.01 gives exactly two steps.
    frame(0.02f);
    EXPECT_EQ(2u, mPhysics->getSubStepCount());
    // A module built with a zero first argument is refused the same way.
    EXPECT_THROW(Physics(0.0f, 0.1f), InvalidArgumentException);
    // With a step of 0.01 s, an impulse of 1 maps to the force 1 / 0.01 = 100 that gives the same
    // change in one step.
    EXPECT_EQ(Ogre::Vector3(100, 0, 0), mPhysics->impulseToForce(Ogre::Vector3(1, 0, 0)));
}

namespace {

// Calls the module's contact filter with a hand-made contact between two objects.
struct FilterCase {
    // Zero-initialised; the normal is then set to +Y, since a zero normal is treated as
    // degenerate.
    dContact raw{};
    std::unique_ptr<ode::Contact> contact;
    FilterCase(PhysicalBase& first, PhysicalBase& second)
    {
        raw.geom.normal[1] = 1;
        // The contact is built between the first geometry of each object.
        contact = std::make_unique<ode::Contact>(raw, first.getGeometry(0), second.getGeometry(0));
    }
};

} // namespace

TEST_F(PhysicsModule, ContactFilterTable)
{
    // Both balls sit at the origin; the filter is called directly, so their placement plays no
    // part.
    auto a = makeBall(Ogre::Vector3(0, 0, 0));
    auto b = makeBall(Ogre::Vector3(0, 0, 0));
    SinglePhysical trigger(mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)));
    trigger.setSolid(false);

    {
        FilterCase c(*a, *b);
        // A true result means the contact acts; the first call records one contact.
        EXPECT_TRUE(mPhysics->collision(c.contact.get()));
        EXPECT_EQ(ode::Contact::UNIDIRECTIONAL_NONE, c.contact->getUnidirectionality());
        EXPECT_EQ(1u, mPhysics->getContactCount());
    }
    a->setUnidirectional(true);
    {
        FilterCase c(*a, *b);
        EXPECT_TRUE(mPhysics->collision(c.contact.get()));
        // Unidirectionality is reported by side: FIRST when the unidirectional object is the
        // contact's first, SECOND when its second.
        EXPECT_EQ(ode::Contact::UNIDIRECTIONAL_FIRST, c.contact->getUnidirectionality());
        FilterCase d(*b, *a);
        EXPECT_TRUE(mPhysics->collision(d.contact.get()));
        EXPECT_EQ(ode::Contact::UNIDIRECTIONAL_SECOND, d.contact->getUnidirectionality());
    }
    b->setUnidirectional(true);
    {
        FilterCase c(*a, *b);
        EXPECT_TRUE(mPhysics->collision(c.contact.get()));
        // Once both are unidirectional, neither side is singled out.
        EXPECT_EQ(ode::Contact::UNIDIRECTIONAL_NONE, c.contact->getUnidirectionality());
    }
    {
        // Not solid: recorded (dispatched later) but it does not act.
        FilterCase c(*a, trigger);
        const size_t before = mPhysics->getContactCount();
        EXPECT_FALSE(mPhysics->collision(c.contact.get()));
        EXPECT_EQ(before + 1, mPhysics->getContactCount());
    }
    {
        // Not collidable: acts, but is neither recorded nor dispatched.
        b->setCollidable(false);
        FilterCase c(*a, *b);
        const size_t before = mPhysics->getContactCount();
        EXPECT_TRUE(mPhysics->collision(c.contact.get()));
        EXPECT_EQ(before, mPhysics->getContactCount());
        b->setCollidable(true);
    }
    {
        // A geometry without a physical object.
        ode::BoxGeometry bare(Ogre::Vector3(1, 1, 1));
        dContact raw{};
        raw.geom.normal[1] = 1;
        ode::Contact c(raw, a->getGeometry(0), &bare);
        const size_t before = mPhysics->getContactCount();
        EXPECT_TRUE(mPhysics->collision(&c));
        // The bare geometry's contact still acts but leaves no record.
        EXPECT_EQ(before, mPhysics->getContactCount());
    }
    {
        // Friction applies to contacts made after the change.
        FilterCase before(*a, *b);
        mPhysics->collision(before.contact.get());
        // The default friction is infinite; setFriction only affects contacts filtered after the
        // call.
        EXPECT_TRUE(std::isinf(before.contact->getCoulombFriction()));
        mPhysics->setFriction(0.5f);
        FilterCase after(*a, *b);
        mPhysics->collision(after.contact.get());
        EXPECT_FLOAT_EQ(0.5f, after.contact->getCoulombFriction());
    }
}

TEST_F(PhysicsModule, DegenerateContactsAreRecordedWithAFiniteNormalButNeverConstrain)
{
    auto a = makeBall(Ogre::Vector3(0, 0, 0));
    auto b = makeBall(Ogre::Vector3(0, 0, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A zero normal, a NaN component and an infinite component are each refused: the filter
    // returns false but still appends one record, whose normal is stored as zero.
    for (const Ogre::Vector3& normal : {Ogre::Vector3::ZERO, Ogre::Vector3(nan, 0, 0), Ogre::Vector3(0, INFINITY, 0)}) {
        FilterCase c(*a, *b);
        c.raw.geom.normal[0] = normal.x;
        c.raw.geom.normal[1] = normal.y;
        c.raw.geom.normal[2] = normal.z;
        const size_t before = mPhysics->getContactCount();
        EXPECT_FALSE(mPhysics->collision(c.contact.get())) << normal;
        ASSERT_EQ(before + 1, mPhysics->getContactCount());
        EXPECT_EQ(Ogre::Vector3::ZERO, mPhysics->getContact(before)->normal) << normal;
    }
}

TEST_F(PhysicsModule, ASphereCentredOnACylinderStepsOnWithFiniteNormalsAndBodies)
{
    // The ball starts at the centre of the cylinder, deep inside it, the case where a contact
    // normal can come out undefined.
    auto ball = makeBall(Ogre::Vector3::ZERO);
    auto cylinder = std::make_unique<MovableObject>(mPhysics->createCylinderGeometry(0.5f, 2.0f), 1.0f);
    std::vector<Ogre::Vector3> normals;
    ball->eventCollision().connect([&](PhysicalBase*, Contact* contact) { normals.push_back(contact->normal); });
    // Ten frames of 0.02 s; contacts are heard through the ball's signal, and then all normals and
    // both positions must be finite.
    frames(10, 0.02f);
    ASSERT_FALSE(normals.empty());
    for (const Ogre::Vector3& normal : normals) {
        EXPECT_TRUE(ode::isFinite(normal)) << normal;
    }
    EXPECT_TRUE(ode::isFinite(ball->getPosition()));
    EXPECT_TRUE(ode::isFinite(cylinder->getPosition()));
}

TEST_F(PhysicsModule, DispatchReachesFirstThenSecondObjectSignalBeforeListeners)
{
    mPhysics->setGravity(Ogre::Vector3(0, -9.81f, 0));
    auto ground = makeGround();
    auto ball = makeBall(Ogre::Vector3(0, 0.5f, 0));
    std::vector<std::string> log;
    // Any partner other than the ground is logged as "?", which makes the order check fail.
    ball->eventCollision().connect([&](PhysicalBase* partner, Contact* contact) {
        log.push_back(partner == ground.get() ? "ball signal" : "?");
        // The normal as seen from the ball points up, away from the ground, whatever the order.
        EXPECT_GT(contact->getNormalFor(ball.get()).y, 0.9f);
        EXPECT_LT(contact->getNormalFor(ground.get()).y, -0.9f);
    });
    ground->eventCollision().connect(
        [&](PhysicalBase* partner, Contact*) { log.push_back(partner == ball.get() ? "ground signal" : "?"); });
    RecordingListener ballListener(&log, "ball listener");
    RecordingListener groundListener(&log, "ground listener");
    std::unique_ptr<Connection<CollisionListener>> c1(
        ball->eventPhysicalCollision(ground.get()).connect(&ballListener));
    std::unique_ptr<Connection<CollisionListener>> c2(
        ground->eventPhysicalCollision(ball.get()).connect(&groundListener));
    frame(0.01f);
    ASSERT_GE(mPhysics->getContactCount(), 1u);
    // Each contact reaches two signals and two listeners, so the log holds four entries per
    // record.
    ASSERT_EQ(4u * mPhysics->getContactCount(), log.size());
    const Contact* first = mPhysics->getContact(0);
    // The expected order depends on which object is the first of the first record: its signal,
    // then its listener, then the other object's.
    const bool ballFirst = first->firstPhysical == ball.get();
    const std::vector<std::string> expected = ballFirst
        ? std::vector<std::string>{"ball signal", "ball listener", "ground signal", "ground listener"}
        : std::vector<std::string>{"ground signal", "ground listener", "ball signal", "ball listener"};
    EXPECT_EQ(expected, std::vector<std::string>(log.begin(), log.begin() + 4));
}

TEST_F(PhysicsModule, ObjectDestroyedInACollisionSlotIsNotReachedAgain)
{
    mPhysics->setGravity(Ogre::Vector3(0, -9.81f, 0));
    auto ground = makeGround();
    // A box rests on four corners: several contacts of the same pair in one frame.
    auto crate = std::make_unique<MovableObject>(mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)), 1.0f);
    crate->setPosition(Ogre::Vector3(0, 0.5f, 0));
    // Five frames let the box settle on its corners before the slot is connected.
    frames(5, 0.01f);
    int calls = 0;
    ground->eventCollision().connect([&](PhysicalBase* partner, Contact*) {
        ++calls;
        if (partner == crate.get()) {
            // Destroying the crate inside the slot must stop the dispatch of its remaining
            // contacts this frame.
            crate.reset();
        }
    });
    frame(0.01f);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(nullptr, crate);
    // Every record of the frame involved the destroyed crate, so none may stay valid.
    for (size_t i = 0; i < mPhysics->getContactCount(); ++i) {
        EXPECT_FALSE(mPhysics->getContact(i)->isValid());
    }
    // Later frames must step normally after the destruction.
    frames(3, 0.01f);
}

namespace {

/// Runs the action at the start of the given step (counting from 1; 0 for never).
struct StepAction : PhysicsStepListener {
    int at;
    std::function<void()> action;
    // Steps are counted across frames from the moment the listener is added, and at = 0 never
    // matches because the count starts at 1.
    int steps = 0;
    StepAction(int at, std::function<void()> action)
        : at(at)
        , action(std::move(action))
    {
    }
    void physicsStep(float) override
    {
        if (++steps == at) {
            action();
        }
    }
};

/// How an object starts listening to its collisions with the ground.
enum class Listening {
    /// A slot on its collision signal.
    Signal,
    /// A listener for the ground, which nothing listened for before.
    NewPartner,
    /// A listener for the ground, while the object already had listeners for another partner and
    /// another object already listened for the ground.
    KnownPartner
};

struct FunctionListener : CollisionListener {
    std::function<void(Contact*)> call;
    void collision(PhysicalBase*, Contact* contact) override { call(contact); }
};

} // namespace

TEST_F(PhysicsModule, AnObjectThatStartsListeningDuringAFrameHearsTheContactsDispatchedAfter)
{
    // Two balls at rest on the ground, two steps or more a frame. The right ball starts listening
    // in the frame's second step, or in the left ball's slot while the frame's contacts are
    // dispatched; it must hear every contact of its own that is dispatched after that.
    mPhysics->setGravity(Ogre::Vector3(0, -9.81f, 0));
    // Each of the three ways is tried both in the frame's second step and in the left ball's slot,
    // six cases in all.
    for (const Listening how : {Listening::Signal, Listening::NewPartner, Listening::KnownPartner}) {
        for (const bool inSlot : {false, true}) {
            SCOPED_TRACE(inSlot ? "in a slot" : "in a step");
            SCOPED_TRACE(how == Listening::Signal  ? "signal"
                    : how == Listening::NewPartner ? "new partner"
                                                   : "known partner");
            auto ground = makeGround();
            auto left = makeBall(Ogre::Vector3(-2, 0.5f, 0));
            auto right = makeBall(Ogre::Vector3(2, 0.5f, 0));
            FunctionListener idle;
            idle.call = [](Contact*) {};
            std::vector<std::unique_ptr<Connection<CollisionListener>>> connections;
            // Sets up the conditions named by KnownPartner: the right ball already holds listeners
            // for the left ball, and the left ball listens for the ground.
            if (how == Listening::KnownPartner) {
                connections.emplace_back(right->eventPhysicalCollision(left.get()).connect(&idle));
                connections.emplace_back(left->eventPhysicalCollision(ground.get()).connect(&idle));
            }
            // The balls settle on the ground before the measured frame.
            frames(5, 0.01f);
            std::vector<const Contact*> heard;
            const Contact* startedAt = nullptr;
            FunctionListener hearing;
            hearing.call = [&](Contact* contact) { heard.push_back(contact); };
            const auto listen = [&] {
                if (how == Listening::Signal) {
                    right->eventCollision().connect([&](PhysicalBase*, Contact* contact) { heard.push_back(contact); });
                } else {
                    connections.emplace_back(right->eventPhysicalCollision(ground.get()).connect(&hearing));
                }
            };
            // In the slot case the step listener never fires, and the slot below starts the
            // listening instead.
            StepAction step(inSlot ? 0 : 2, listen);
            mPhysics->addStepListener(&step);
            left->eventCollision().connect([&](PhysicalBase*, Contact* contact) {
                // startedAt marks the left ball's first dispatched contact, so listening starts
                // exactly once, during dispatch.
                if (inSlot && !startedAt) {
                    startedAt = contact;
                    listen();
                }
            });
            // 0.025 s at a step of 0.01 gives two steps, with 0.005 s carried over.
            frame(0.025f);
            mPhysics->removeStepListener(&step);
            ASSERT_GE(mPhysics->getSubStepCount(), 2u);
            std::vector<const Contact*> expected;
            // In the step case every record of the right ball is expected; in the slot case only
            // the ones after startedAt, which is itself skipped because after is updated only
            // after the check.
            bool after = !inSlot;
            for (size_t i = 0; i < mPhysics->getContactCount(); ++i) {
                const Contact* contact = mPhysics->getContact(i);
                if (after && (contact->firstPhysical == right.get() || contact->secondPhysical == right.get())) {
                    expected.push_back(contact);
                }
                after = after || contact == startedAt;
            }
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(expected, heard);
            // The records tell the movables apart as long as both sides are there.
            const Contact* resting = expected.empty() ? nullptr : expected.back();
            if (resting) {
                EXPECT_EQ(right.get(),
                    resting->firstPhysical == right.get() ? resting->getFirstMovable() : resting->getSecondMovable());
                EXPECT_FALSE(resting->isBetweenMovables());
            }
            // The connections go before the ball, so no holder outlives the object it listens to.
            connections.clear();
            // Once the right ball is destroyed, the record no longer gives any movable on either
            // side.
            right.reset();
            if (resting) {
                EXPECT_EQ(nullptr, resting->getFirstMovable());
                EXPECT_EQ(nullptr, resting->getSecondMovable());
            }
        }
    }
}

namespace {

struct CountingPhysicsListener : PhysicsListener {
    // Counts the calls before and after each frame; onPre lets a test act from inside the first of
    // these callbacks.
    int pre = 0, post = 0;
    std::function<void()> onPre;
    void prePhysicsFrame() override
    {
        ++pre;
        if (onPre) {
            onPre();
        }
    }
    void postPhysicsFrame() override { ++post; }
};

} // namespace

TEST_F(PhysicsModule, ListenersJoiningOrLeavingDuringAFrameAreSafe)
{
    CountingPhysicsListener first, second, joiner;
    mPhysics->addPhysicsListener(&first);
    mPhysics->addPhysicsListener(&second);
    // During the first listener's pre-frame call, the second is removed before it is reached, and
    // the joiner added then gets no pre-frame call but does get the post-frame one.
    first.onPre = [&] {
        mPhysics->removePhysicsListener(&second);
        mPhysics->addPhysicsListener(&joiner);
    };
    frame(0.01f);
    EXPECT_EQ(1, first.pre);
    EXPECT_EQ(0, second.pre);
    EXPECT_EQ(0, joiner.pre);
    EXPECT_EQ(1, joiner.post);
    first.onPre = nullptr;
    // first is added again while already subscribed and second removed while absent; first still
    // gets one pre-frame call per frame, and the joiner now gets its first.
    mPhysics->addPhysicsListener(&first);
    mPhysics->removePhysicsListener(&second);
    frame(0.01f);
    EXPECT_EQ(2, first.pre);
    EXPECT_EQ(1, joiner.pre);
}

// A listener added twice is called once a frame, and each misuse leaves its warning in the log.
TEST_F(PhysicsModule, AListenerAddedTwiceOrRemovedWhenAbsentIsWarnedOfInTheLog)
{
    const std::string twice = "Warning: Attempt to subscribe as a physics listener more than once.";
    const std::string absent = "Warning: Attempt to unsubscribe as a physics listener that is not subscribed.";
    // Counts every occurrence of the line in the engine log, searching again from one past each
    // hit.
    const auto count = [this](const std::string& line) {
        const std::string log = mHome.readEngineLog();
        int found = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++found;
        }
        return found;
    };
    const struct {
        const char* what;
        // The string lists calls in order, one character each.
        const char* calls; // a: add, r: remove
        int twice, absent, pre;
    } rows[] = {
        {"added twice", "aa", 1, 0, 1},
        {"removed when never added", "r", 0, 1, 0},
        {"removed twice", "arr", 0, 1, 0},
        {"added again once removed", "ara", 0, 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CountingPhysicsListener listener;
        // The log accumulates over all rows, so only the increase during each row is compared.
        const int twiceBefore = count(twice), absentBefore = count(absent);
        for (const char* call = row.calls; *call; ++call) {
            if (*call == 'a') {
                mPhysics->addPhysicsListener(&listener);
            } else {
                mPhysics->removePhysicsListener(&listener);
            }
        }
        frame(0.01f);
        EXPECT_EQ(row.pre, listener.pre);
        EXPECT_EQ(row.twice, count(twice) - twiceBefore);
        EXPECT_EQ(row.absent, count(absent) - absentBefore);
        // A listener still subscribed is removed so it does not outlive this row's scope.
        if (row.pre) {
            mPhysics->removePhysicsListener(&listener);
        }
    }
}

TEST_F(PhysicsModule, MassCreationByType)
{
    SinglePhysical owner(mPhysics->createSphereGeometry(0.5f));
    // The sphere is moved to x = 10, far from the origin, so a mass taken from its world bounding
    // box would differ from one taken from its radius.
    owner.setPosition(Ogre::Vector3(10, 0, 0));
    std::unique_ptr<ode::Mass> autoSphere(mPhysics->createMass(owner.getGeometry(0), 2.0f));
    // The sphere's own radius, not the far corner of its world bounding box.
    const ode::SphereMass expected(2.0f, 0.5f);
    EXPECT_NEAR(expected.getOdeMass().I[0], autoSphere->getOdeMass().I[0], 1e-6);
    EXPECT_NE(nullptr, dynamic_cast<ode::SphereMass*>(autoSphere.get()));

    SinglePhysical capsule(mPhysics->createCapsuleGeometry(0.5f, 1.0f));
    // A capsule gets a plain mass with the given value, not a shaped one.
    std::unique_ptr<ode::Mass> plain(mPhysics->createMass(capsule.getGeometry(0), 3.0f));
    EXPECT_EQ(typeid(ode::Mass), typeid(*plain));
    EXPECT_FLOAT_EQ(3.0f, plain->getMassValue());
    // A mass type of 6 yields no mass at all, and a geometry with no owning physical object is
    // refused.
    EXPECT_EQ(nullptr, mPhysics->createMass(capsule.getGeometry(0), 1.0f, 6));
    ode::SphereGeometry orphan(1.0f);
    EXPECT_THROW(mPhysics->createMass(&orphan), InvalidArgumentException);
}

TEST_F(PhysicsModule, MovableMassTypesAndInvalidMasses)
{
    auto ball = std::make_unique<MovableObject>(mPhysics->createSphereGeometry(0.5f), 5.0f);
    // A sphere geometry gets a sphere mass unless told otherwise.
    EXPECT_EQ(Physics::MASS_SPHERE, ball->getMassType());
    ball->setMassType(Physics::MASS_BOX);
    EXPECT_EQ(Physics::MASS_BOX, ball->getMassType());
    ode::Mass* box = ball->getMass();
    EXPECT_FLOAT_EQ(5.0f, ball->getBody()->getMassValue());
    ball->setMassType(Physics::MASS_BOX);
    // Asking for the mass type the object already has keeps the same mass object.
    EXPECT_EQ(box, ball->getMass());
    ball->setMassValue(3.0f);
    EXPECT_FLOAT_EQ(3.0f, ball->getMass()->getMassValue());
    // setMassValue changes the mass description only; the body keeps 5 until the description is
    // applied with setMass.
    EXPECT_FLOAT_EQ(5.0f, ball->getBody()->getMassValue());
    ball->setMass(nullptr);
    // A null mass leaves the current one in place.
    EXPECT_EQ(box, ball->getMass());
    // An off-centre description does not bring the game down.
    ball->translateMass(Ogre::Vector3(0, 1, 0));
    // Applying the off-centre description again gives the body its value of 3.
    ball->setMass(ball->getMass());
    EXPECT_FLOAT_EQ(3.0f, ball->getBody()->getMassValue());
    // A zero mass is refused by the body, which keeps its mass.
    ball->setMass(new ode::SphereMass(0.0f, 1.0f));
    EXPECT_FLOAT_EQ(3.0f, ball->getBody()->getMassValue());
    EXPECT_EQ(box, ball->getMass()) << "a mass the body refused is not adopted";
    EXPECT_FLOAT_EQ(3.0f, ball->getMassValue());
    // After this the plain mass type is reported.
    ball->setMassType(Physics::MASS);
    EXPECT_EQ(Physics::MASS, ball->getMassType());
    // Setting a null geometry at index 1 is refused.
    EXPECT_FALSE(ball->setGeometry(1, nullptr));
}

TEST_F(PhysicsModule, DampingAndVelocityLimits)
{
    auto free = std::make_unique<MovableObject>(mPhysics->createSphereGeometry(0.5f), 1.0f);
    auto damped = std::make_unique<MovableObject>(mPhysics->createSphereGeometry(0.5f), 1.0f);
    // With no partners the spheres never touch each other, so damping alone slows the second one.
    free->setCollisionPartners(0);
    damped->setCollisionPartners(0);
    damped->setPosition(Ogre::Vector3(10, 0, 0));
    free->setLinearVelocity(Ogre::Vector3(1, 0, 0));
    damped->setLinearVelocity(Ogre::Vector3(1, 0, 0));
    // Over 10 frames, a linear damping of 0.1 must bring the velocity under half of its start.
    damped->setLinearDamping(0.1f);
    frames(10, 0.01f);
    EXPECT_NEAR(1.0f, free->getLinearVelocity().x, 1e-5f);
    EXPECT_LT(damped->getLinearVelocity().x, 0.5f);

    free->setAngularVelocityMax(2.0f);
    EXPECT_FLOAT_EQ(2.0f, free->getAngularVelocityMax());
    free->setAngularVelocity(Ogre::Vector3(0, 10, 0));
    frame(0.01f);
    // A single frame clamps the angular speed of 10 down to the set maximum of 2.
    EXPECT_NEAR(2.0f, free->getAngularVelocity().length(), 1e-3f);

    free->setAngularDamping(0.5f);
    frames(5, 0.01f);
    // An angular damping of 0.5 over five frames brings the speed of 2 under 0.5.
    EXPECT_LT(free->getAngularVelocity().length(), 0.5f);
}

TEST_F(PhysicsModule, BodyEnabledState)
{
    auto ball = std::make_unique<MovableObject>(mPhysics->createSphereGeometry(0.5f), 1.0f);
    ball->getBody()->addForce(Ogre::Vector3(1, 0, 0));
    // Enabling an already enabled body keeps its pending force; disabling it and then enabling it
    // again clears that force.
    ball->setBodyEnabled(true);
    EXPECT_EQ(Ogre::Vector3(1, 0, 0), ball->getBody()->getForce());
    ball->setBodyEnabled(false);
    EXPECT_FALSE(ball->isBodyEnabled());
    ball->setBodyEnabled(true);
    EXPECT_TRUE(ball->isBodyEnabled());
    EXPECT_EQ(Ogre::Vector3::ZERO, ball->getBody()->getForce());
}

TEST_F(PhysicsModule, ObjectDestroyingItselfInItsOwnCollisionSlot)
{
    mPhysics->setGravity(Ogre::Vector3(0, -9.81f, 0));
    auto ground = makeGround();
    auto item = std::make_unique<MovableObject>(mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)), 1.0f);
    item->setPosition(Ogre::Vector3(0, 0.5f, 0));
    int calls = 0;
    // A picked-up item removes itself when touched.
    item->eventCollision().connect([&](PhysicalBase*, Contact*) {
        ++calls;
        item.reset();
    });
    int groundCalls = 0;
    ground->eventCollision().connect([&](PhysicalBase*, Contact*) { ++groundCalls; });
    frame(0.01f);
    EXPECT_EQ(nullptr, item);
    EXPECT_EQ(1, calls);
    EXPECT_LE(groundCalls, 1);
    // Further frames must step without the destroyed item.
    frames(2, 0.01f);
}

TEST_F(PhysicsModule, UnidirectionalMovableIsPushedButPushesNothingBack)
{
    auto pusher = std::make_unique<MovableObject>(mPhysics->createSphereGeometry(0.5f), 1.0f);
    auto pushed = std::make_unique<MovableObject>(mPhysics->createSphereGeometry(0.5f), 1.0f);
    pusher->setPosition(Ogre::Vector3(-2, 0, 0));
    pusher->setLinearVelocity(Ogre::Vector3(4, 0, 0));
    // The unidirectional ball is moved by the contact but sends no reaction back, so the pusher
    // keeps its 4 units per second.
    pushed->setUnidirectional(true);
    frames(60, 0.01f);
    EXPECT_NEAR(4.0f, pusher->getLinearVelocity().x, 1e-3f) << "nothing pushed back";
    // The pusher meets it when the centres are 1 apart; afterwards the pushed ball must have moved
    // past x = 0.5.
    EXPECT_GT(pushed->getPosition().x, 0.5f) << "the unidirectional one was pushed";
}

TEST_F(PhysicsModule, AutomaticCylinderMassUsesTheWholeLength)
{
    SinglePhysical owner(mPhysics->createCylinderGeometry(0.5f, 2.0f));
    // Moved to z = 20, so any mass taken from world bounds would differ.
    owner.setPosition(Ogre::Vector3(0, 0, 20));
    std::unique_ptr<ode::Mass> automatic(mPhysics->createMass(owner.getGeometry(0), 1.0f));
    std::unique_ptr<ode::Mass> expected(
        mPhysics->createMass(owner.getGeometry(0), 1.0f, Physics::MASS_CYLINDER, 0.5f, 0, 2.0f));
    // Indices 0, 5 and 10 are the diagonal of ODE's row-padded 3x4 inertia matrix.
    for (int i : {0, 5, 10}) {
        EXPECT_NEAR(expected->getOdeMass().I[i], automatic->getOdeMass().I[i], 1e-6);
    }
}

TEST_F(PhysicsModule, TriangleMeshOfASubMeshThatDoesNotExistIsRefused)
{
    // A software buffer manager lets the mesh be created without a render system; it is destroyed
    // last, after the mesh has been removed.
    auto buffers = std::make_unique<Ogre::DefaultHardwareBufferManager>();
    Ogre::MaterialManager::getSingleton().initialise();
    // A 10 x 10 plane with one segment each way is a single submesh of two triangles.
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createPlane("floor",
        Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, Ogre::Plane(Ogre::Vector3::UNIT_Y, 0), 10, 10, 1, 1,
        true, 1, 1, 1, Ogre::Vector3::UNIT_Z);
    Ogre::Entity* entity = mSceneManager->createEntity(mesh);
    // Submesh index 3 does not exist and is refused, while -1 takes the whole mesh.
    EXPECT_THROW(mPhysics->createTriangleMeshGeometry(entity, Ogre::Vector3::UNIT_SCALE, 3), InvalidArgumentException);
    std::unique_ptr<ode::TriangleMeshGeometry> whole(
        mPhysics->createTriangleMeshGeometry(entity, Ogre::Vector3::UNIT_SCALE, -1));
    EXPECT_EQ(2u, whole->getTriangleCount());
    mSceneManager->destroyEntity(entity);
    Ogre::MeshManager::getSingleton().remove(mesh->getHandle());
}
