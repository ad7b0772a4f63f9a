// The ODE layer on its own: stepping, contacts, unidirectional contacts, bad arguments.
#include "platform/OdeBody.h"
#include "platform/OdeBoxGeometry.h"
#include "platform/OdeBoxMass.h"
#include "platform/OdeCapsuleGeometry.h"
#include "platform/OdeCollisionListener.h"
#include "platform/OdeContact.h"
#include "platform/OdeCylinderGeometry.h"
#include "platform/OdeExactVariableStepHandler.h"
#include "platform/OdeFixedJoint.h"
#include "platform/OdeHingeJoint.h"
#include "platform/OdeMass.h"
#include "platform/OdeRayGeometry.h"
#include "platform/OdeSpace.h"
#include "platform/OdeSphereGeometry.h"
#include "platform/OdeSphereMass.h"
#include "platform/OdeStepListener.h"
#include "platform/OdeTransformGeometry.h"
#include "platform/OdeTriangleMeshGeometry.h"
#include "platform/OdeWorld.h"

#include "core/Exceptions.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace tolva;
using namespace tolva::ode;

namespace {

// Logs the name of each step callback as it is called, so a test can check their order and count
// steps: every step a handler takes adds exactly the three entries pre, middle and post. Each
// callback returns true, letting the step go on.
struct RecordingStepListener : StepListener {
    std::vector<std::string> calls;
    bool preStep(float) override
    {
        calls.push_back("pre");
        return true;
    }
    bool middleStep(float) override
    {
        calls.push_back("middle");
        return true;
    }
    bool postStep(float) override
    {
        calls.push_back("post");
        return true;
    }
};

// Counts every contact a collision pass hands it and leaves the answer to onContact, so one type
// serves as a plain counter, a rejecter or a marker of contacts. The count rises whether or not
// the contact is accepted.
struct FunctionListener : CollisionListener {
    // Accepts by default; a test assigns its own function before any collision pass runs.
    std::function<bool(Contact*)> onContact = [](Contact*) { return true; };
    int count = 0;
    bool collision(Contact* contact) override
    {
        ++count;
        return onContact(contact);
    }
};

} // namespace

TEST(OdeStepHandler, TakesWholeStepsAndCarriesTheRemainder)
{
    World world;
    ExactVariableStepHandler handler(&world, ExactVariableStepHandler::STEP_QUICK, 0.01f, 1.0f / 30, 1.0f);
    RecordingStepListener listener;
    handler.setStepListener(&listener);
    // 0.005 s is half of the 0.01 s step: no step runs, step returns false and the listener hears
    // nothing, but the half is kept for the next frame.
    EXPECT_FALSE(handler.step(0.005f));
    EXPECT_TRUE(listener.calls.empty());
    // The kept 0.005 s plus this 0.005 s make one whole 0.01 s step, so step returns true and the
    // three callbacks come once each, in order.
    EXPECT_TRUE(handler.step(0.005f));
    EXPECT_EQ((std::vector<std::string>{"pre", "middle", "post"}), listener.calls);
    listener.calls.clear();
    // A long frame counts as the maximum interval only: three steps, not ten.
    EXPECT_TRUE(handler.step(0.1f));
    // 1/30 s over 0.01 s steps is 3.33, so three whole steps run, and three callbacks each make
    // nine.
    EXPECT_EQ(9u, listener.calls.size());
}

// Each of the 500 frames is exactly one step long, and the assertion inside the loop means no
// frame may fall short of a step through rounding of what is carried between frames; 500 steps
// times three callbacks make the 1500 calls.
TEST(OdeStepHandler, OneStepPerFrameAtTheStepRate)
{
    World world;
    ExactVariableStepHandler handler(&world, ExactVariableStepHandler::STEP_QUICK, 0.01f, 1.0f / 30, 1.0f);
    RecordingStepListener listener;
    handler.setStepListener(&listener);
    for (int frame = 0; frame < 500; ++frame) {
        ASSERT_TRUE(handler.step(0.01f)) << "frame " << frame;
    }
    EXPECT_EQ(1500u, listener.calls.size());
}

// A step size of zero or below is refused both by the constructor and by setStepSize; the refused
// setter leaves 0.01 in place, and a 0.02 s frame afterwards still takes steps and returns true.
TEST(OdeStepHandler, RefusesAStepSizeThatWouldNeverEndAFrame)
{
    World world;
    EXPECT_THROW(ExactVariableStepHandler(&world, 1, 0.0f, 1.0f / 30, 1.0f), InvalidArgumentException);
    EXPECT_THROW(ExactVariableStepHandler(&world, 1, -0.01f, 1.0f / 30, 1.0f), InvalidArgumentException);
    ExactVariableStepHandler handler(&world, 1, 0.01f, 1.0f / 30, 1.0f);
    EXPECT_THROW(handler.setStepSize(0.0f), InvalidArgumentException);
    EXPECT_FLOAT_EQ(0.01f, handler.getStepSize());
    EXPECT_TRUE(handler.step(0.02f));
}

// The ground is a 10 × 1 × 10 box centred at y = -0.5, so its top is at y = 0, and a sphere of
// radius 0.5 resting on it has its centre at y = 0.5. It starts at y = 3 and gets 300 steps of
// 0.01 s, three seconds, to fall and settle.
TEST(OdeWorld, SphereDroppedOntoBoxComesToRest)
{
    World world;
    world.setGravity(Ogre::Vector3(0, -9.81f, 0));
    FunctionListener listener;
    world.setCollisionListener(&listener);
    ExactVariableStepHandler handler(&world, 1, 0.01f, 1.0f / 30, 1.0f);

    BoxGeometry ground(Ogre::Vector3(10, 1, 10), world.getDefaultSpace());
    ground.setPosition(Ogre::Vector3(0, -0.5f, 0));
    Body body(&world);
    SphereGeometry ball(0.5f, world.getDefaultSpace());
    ball.setBody(&body);
    // setMass reports whether the mass was taken; ASSERT ends the test at once if it was refused.
    ASSERT_TRUE(body.setMass(SphereMass(1.0f, 0.5f)));
    body.setPosition(Ogre::Vector3(0, 3, 0));

    for (int i = 0; i < 300; ++i) {
        handler.step(0.01f);
    }
    EXPECT_GT(listener.count, 0);
    EXPECT_NEAR(0.5f, body.getPosition().y, 0.05f);
    EXPECT_LT(body.getLinearVelocity().length(), 0.05f);
}

// Every contact is rejected, so nothing holds the ball up: from y = 1, one second of free fall at
// 9.81 m/s² takes it about 4.9 m down, to near y = -3.9, well under the -1 expected. The count
// shows that contacts were offered before being refused.
TEST(OdeWorld, RejectedContactsLetBodiesPass)
{
    World world;
    world.setGravity(Ogre::Vector3(0, -9.81f, 0));
    FunctionListener listener;
    listener.onContact = [](Contact*) { return false; };
    world.setCollisionListener(&listener);
    ExactVariableStepHandler handler(&world, 1, 0.01f, 1.0f / 30, 1.0f);
    BoxGeometry ground(Ogre::Vector3(10, 1, 10), world.getDefaultSpace());
    ground.setPosition(Ogre::Vector3(0, -0.5f, 0));
    Body body(&world);
    SphereGeometry ball(0.5f, world.getDefaultSpace());
    ball.setBody(&body);
    body.setPosition(Ogre::Vector3(0, 1, 0));
    for (int i = 0; i < 100; ++i) {
        handler.step(0.01f);
    }
    EXPECT_GT(listener.count, 0);
    EXPECT_LT(body.getPosition().y, -1.0f);
}

// The sphere and the box overlap at the origin. With a in category 2 (binary 10) colliding with 19
// (10011) and b in category 8 (1000) colliding with 16 (10000), 19 & 8 and 16 & 2 are both zero,
// so the pair is not tested. Moving a to category 16 makes b's 16 & 16 nonzero while a's 19 & 8
// stays zero, and the pair is tested.
TEST(OdeWorld, CategoryAndCollisionBitsDecideWhichPairsAreTested)
{
    World world;
    FunctionListener listener;
    world.setCollisionListener(&listener);
    ExactVariableStepHandler handler(&world, 1, 0.01f, 1.0f / 30, 1.0f);
    SphereGeometry a(1.0f, world.getDefaultSpace());
    BoxGeometry b(Ogre::Vector3(1, 1, 1), world.getDefaultSpace());
    a.setCategoryBitfield(2);
    a.setCollisionBitfield(19);
    b.setCategoryBitfield(8);
    b.setCollisionBitfield(16);
    handler.step(0.01f);
    EXPECT_EQ(0, listener.count);
    // Either side's partner bits suffice.
    a.setCategoryBitfield(16);
    handler.step(0.01f);
    EXPECT_GT(listener.count, 0);
}

namespace {

// Sphere "mover" heading at 5 m/s for "target" at rest, without gravity; the listener marks one
// of them as the only body that feels their contacts.
struct HeadOn {
    // Members are built in the order written, the world first since the handler, bodies and
    // geometries all take it, and destroyed in reverse order, so the world outlives them all.
    World world;
    FunctionListener listener;
    ExactVariableStepHandler handler{&world, 1, 0.01f, 1.0f / 30, 1.0f};
    Body moverBody{&world};
    Body targetBody{&world};
    SphereGeometry mover{0.5f, world.getDefaultSpace()};
    SphereGeometry target{0.5f, world.getDefaultSpace()};

    // The constructor runs the whole scene: 100 steps of 0.01 s, one second. The spheres, of
    // radius 0.5 each, touch once their centres are 1 apart; the mover covers that first metre at
    // 5 m/s in 0.2 s, so contacts come well within the second. A null feeling matches neither
    // geometry and leaves each contact two-way.
    explicit HeadOn(Geometry* feeling)
    {
        world.setCollisionListener(&listener);
        mover.setBody(&moverBody);
        target.setBody(&targetBody);
        moverBody.setPosition(Ogre::Vector3(-2, 0, 0));
        targetBody.setPosition(Ogre::Vector3(0, 0, 0));
        moverBody.setLinearVelocity(Ogre::Vector3(5, 0, 0));
        // Both sides of the contact are checked, so the marking does not depend on which geometry
        // the contact lists first.
        listener.onContact = [feeling](Contact* contact) {
            if (feeling == contact->getFirstGeometry()) {
                contact->setUnidirectionality(Contact::UNIDIRECTIONAL_FIRST);
            } else if (feeling == contact->getSecondGeometry()) {
                contact->setUnidirectionality(Contact::UNIDIRECTIONAL_SECOND);
            }
            return true;
        };
        for (int i = 0; i < 100; ++i) {
            handler.step(0.01f);
        }
    }
};

} // namespace

// Each scene passes the address of one of its own members to its constructor; only the address is
// stored, for comparison in the listener, and it is fixed before the constructor runs. Each block
// builds a fresh world.
TEST(OdeUnidirectionalContact, OnlyTheUnidirectionalBodyIsPushed)
{
    {
        // The mover alone feels the contact: it is stopped, and pushes nothing.
        HeadOn scene(&scene.mover);
        EXPECT_GT(scene.listener.count, 0);
        // From 5 m/s the mover is down below 0.5 m/s, while the target, within 1e-4, neither moved
        // from x = 0 nor gained speed from the contacts.
        EXPECT_LT(scene.moverBody.getLinearVelocity().x, 0.5f);
        EXPECT_NEAR(0.0f, scene.targetBody.getLinearVelocity().length(), 1e-4f);
        EXPECT_NEAR(0.0f, scene.targetBody.getPosition().x, 1e-4f);
    }
    {
        // The target alone feels it: it is pushed away, the mover keeps its speed.
        HeadOn scene(&scene.target);
        // The mover goes on within 1e-3 of its 5 m/s, and the target, started at x = 0, ends past
        // x = 0.5.
        EXPECT_NEAR(5.0f, scene.moverBody.getLinearVelocity().x, 1e-3f);
        EXPECT_GT(scene.targetBody.getPosition().x, 0.5f);
    }
    {
        // Neither: both react.
        HeadOn scene(nullptr);
        // With two-way contacts the mover loses more than 1 m/s and the target gains more than 0.5
        // m/s.
        EXPECT_LT(scene.moverBody.getLinearVelocity().x, 4.0f);
        EXPECT_GT(scene.targetBody.getLinearVelocity().x, 0.5f);
    }
}

// The ball's body moves up at 1 m/s and overlaps the unit box at the origin. collide runs a single
// test of the pair outside any step, hands each contact to the given listener and returns how many
// there were; no world listener is set yet.
TEST(OdeGeometry, OneOffCollisionTestCreatesNoConstraint)
{
    World world;
    ExactVariableStepHandler handler(&world, 1, 0.01f, 1.0f / 30, 1.0f);
    Body body(&world);
    SphereGeometry ball(0.5f, world.getDefaultSpace());
    ball.setBody(&body);
    BoxGeometry box(Ogre::Vector3(1, 1, 1), world.getDefaultSpace());
    body.setLinearVelocity(Ogre::Vector3(0, 1, 0));
    FunctionListener probe;
    EXPECT_GT(ball.collide(&box, &probe), 0);
    EXPECT_GT(probe.count, 0);
    // A disabled geometry yields no contacts from a one-off test; it is enabled again so that the
    // step below does test the pair.
    box.disable();
    EXPECT_EQ(0, ball.collide(&box, &probe));
    box.enable();
    // The probe accepted its contacts; had they become constraints, the next step would push the
    // ball even though the step's own pass rejects every contact.
    FunctionListener none;
    none.onContact = [](Contact*) { return false; };
    world.setCollisionListener(&none);
    handler.step(0.01f);
    // Within 1e-4 of the 1 m/s given before, so neither the probe's accepted contacts nor the
    // step's rejected ones changed the velocity.
    EXPECT_NEAR(1.0f, body.getLinearVelocity().y, 1e-4f);
}

namespace {

using MakeShape = std::function<std::unique_ptr<Geometry>(Space*)>;

/// A cylinder of radius 0.5 along Z with the length and Z scale.
MakeShape cylinder(float length, float scaleZ = 1)
{
    // Sizes are captured by value because the returned function is called later, once per world.
    // The scale touches only Z, so it changes the length while the radius stays 0.5. The lambda
    // returns a pointer to CylinderGeometry, which std::function converts to the pointer to
    // Geometry its signature asks for.
    return [=](Space* space) {
        auto made = std::make_unique<CylinderGeometry>(0.5f, length, space);
        made->setScale(Ogre::Vector3(1, 1, scaleZ));
        return made;
    };
}

MakeShape capsule(float radius, float length)
{
    return [=](Space* space) { return std::make_unique<CapsuleGeometry>(radius, length, space); };
}

MakeShape box(const Ogre::Vector3& size)
{
    return [=](Space* space) { return std::make_unique<BoxGeometry>(size, space); };
}

MakeShape sphere(float radius)
{
    return [=](Space* space) { return std::make_unique<SphereGeometry>(radius, space); };
}

/// An upright square at x = -0.2, facing +x.
MakeShape wall()
{
    // Four corners at x = -0.2 spanning -5 to 5 in y and z, split into the triangles 0-1-2 and
    // 0-2-3, make a 10 by 10 square.
    return [](Space* space) {
        return std::make_unique<TriangleMeshGeometry>(std::vector<float>{-0.2f, -5, -5, -0.2f, 5, -5, -0.2f, 5, 5,
                                                          -0.2f, -5, 5},
            std::vector<dTriIndex>{0, 1, 2, 0, 2, 3}, space);
    };
}

// Used both as a length and as a Z scale, so either way of making a cylinder this thin is tried.
const float THIN = 4e-16f; // thinner than ODE's cylinder colliders can take

} // namespace

// A step never meets a zero-sized shape: ODE's spaces leave it out. A one-off test of the same
// pair gives the same, in either order, and never reaches a collider that aborts on it. A thin
// cylinder is no zero-sized one: it meets what it touches as a disc would.
TEST(OdeGeometry, OneOffCollisionTestsOfFlatAndZeroSizedShapesGiveWhatAStepGives)
{
    // touch says whether the pair must give contacts; the same answer is required from the space's
    // pass and from both one-off tests.
    const struct {
        const char* what;
        MakeShape first, second;
        bool touch;
    } cases[] = {
        {"thin cylinder, box", cylinder(THIN), box(Ogre::Vector3(1, 1, 1)), true},
        {"thin cylinder, sphere", cylinder(THIN), sphere(0.5f), true},
        {"thin cylinder, capsule", cylinder(THIN), capsule(0.5f, 1), true},
        {"thin cylinder, cylinder", cylinder(THIN), cylinder(1), true},
        {"thin cylinder, thin cylinder", cylinder(THIN), cylinder(THIN), true},
        {"thin cylinder, triangle mesh", cylinder(THIN), wall(), true},
        {"cylinder scaled thin, capsule", cylinder(1, THIN), capsule(0.5f, 1), true},
        {"cylinder scaled thinner than a float, cylinder", cylinder(1e-30f, 1e-30f), cylinder(1), true},
        {"capsule of length 0, cylinder", capsule(0.5f, 0), cylinder(1), true},
        {"flat cylinder, capsule", cylinder(0), capsule(0.5f, 1), false},
        {"flat cylinder, cylinder", cylinder(0), cylinder(1), false},
        {"flat cylinder, box", cylinder(0), box(Ogre::Vector3(1, 1, 1)), false},
        {"cylinder scaled flat, cylinder", cylinder(1, 0), cylinder(1), false},
        {"box without height, cylinder", box(Ogre::Vector3(1, 0, 1)), cylinder(1), false},
        {"box without height, sphere", box(Ogre::Vector3(1, 0, 1)), sphere(0.5f), false},
        {"box without width, sphere", box(Ogre::Vector3(0, 1, 1)), sphere(0.5f), false},
        {"box without depth, sphere", box(Ogre::Vector3(1, 1, 0)), sphere(0.5f), false},
        {"sphere of radius 0, box", sphere(0), box(Ogre::Vector3(1, 1, 1)), false},
        {"capsule of radius 0, box", capsule(0, 1), box(Ogre::Vector3(1, 1, 1)), false},
    };
    // Each case is tried at 36 angles, 0 to 175 degrees in steps of 5, each in a new world, so no
    // state carries from one angle to the next.
    for (const auto& c : cases) {
        // The first one turned every way about a slanted axis (a turned axis rounds short of unit
        // length); the second standing across it, overlapping its centre.
        for (float degrees = 0; degrees < 180; degrees += 5) {
            SCOPED_TRACE(testing::Message() << c.what << ", turned " << degrees);
            World world;
            auto first = c.first(world.getDefaultSpace());
            auto second = c.second(world.getDefaultSpace());
            // Ogre builds the rotation from an angle and an axis; the axis (1, 1, 0) is normalised
            // first.
            first->setOrientation(Ogre::Quaternion(Ogre::Degree(degrees), Ogre::Vector3(1, 1, 0).normalisedCopy()));
            second->setPosition(Ogre::Vector3(0.1f, 0.05f, 0.2f));
            // A 90-degree turn about X takes the Z axis, along which cylinders and capsules lie
            // here, to -Y, so the second shape lies along Y across the first.
            second->setOrientation(Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_X));
            FunctionListener step;
            // Runs the space's collision pass over both shapes directly, with no handler and no
            // world listener, reporting to step; the assertion message calls this result the
            // step's.
            world.getDefaultSpace()->collide(&step);
            ASSERT_EQ(c.touch, step.count > 0) << "in a step";
            FunctionListener forth, back;
            // forth tests first against second and back the reverse; both must agree with the
            // space's pass and give the same number of contacts.
            ASSERT_EQ(c.touch, first->collide(second.get(), &forth) > 0);
            ASSERT_EQ(c.touch, second->collide(first.get(), &back) > 0);
            ASSERT_EQ(forth.count, back.count);
        }
    }
}

// ODE's cylinder-box test divides by the length of a box edge's direction inside the cylinder,
// which a box thinner than about 1e-20 makes zero, and its own check then ends the process. Such a
// pair gives no contact in that test; the step and the one-off tests go on.
TEST(OdeGeometry, ABoxTooThinForTheCylinderTestGivesNoContactAndEndsNothing)
{
    // Two box thicknesses, each at three distances from the cylinder's axis: 0.3 well inside its
    // 0.5 radius, 0.48 just inside, and 0.5 on its surface. The cylinder is 2 long along Z and the
    // box 3 tall and 1 deep, so they overlap in Y and Z. All three tests must give zero contacts
    // and the process must go on.
    for (const float side : {1e-30f, 1e-20f}) {
        for (const float x : {0.3f, 0.48f, 0.5f}) {
            SCOPED_TRACE(testing::Message() << "side " << side << ", x " << x);
            World world;
            auto first = cylinder(2)(world.getDefaultSpace());
            auto second = box(Ogre::Vector3(side, 3, 1))(world.getDefaultSpace());
            second->setPosition(Ogre::Vector3(-x, 0, 0));
            FunctionListener step, forth, back;
            world.getDefaultSpace()->collide(&step);
            EXPECT_EQ(0, step.count);
            EXPECT_EQ(0, first->collide(second.get(), &forth));
            EXPECT_EQ(0, second->collide(first.get(), &back));
        }
    }
}

// Such a pair failing step after step is told of once, by a line naming both shapes; a failure that
// comes back after the pair went a step without failing is told again.
TEST(OdeGeometry, APairThatKeepsFailingItsTestIsToldOfOnce)
{
    // LogCapture collects the log lines written while it lives; errorLines filters them below.
    tolva::test::LogCapture log;
    World world;
    FunctionListener listener;
    world.setCollisionListener(&listener);
    ExactVariableStepHandler handler(&world, 1, 0.01f, 1.0f / 30, 1.0f);
    auto round = cylinder(2)(world.getDefaultSpace());
    auto thin = box(Ogre::Vector3(1e-20f, 3, 1))(world.getDefaultSpace());
    const auto errorLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : log.getLines()) {
            // rfind with a start position of 0 can only match at the start, so this keeps only
            // lines that begin with "Error: ODE".
            if (line.rfind("Error: ODE", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    };
    const auto steps = [&](int count) {
        for (int i = 0; i < count; ++i) {
            handler.step(0.01f);
        }
    };
    // At x = -0.3 the 1e-20 thick box cuts into the cylinder, so the test of this pair fails on
    // each of the 100 steps, yet only one error line may appear.
    thin->setPosition(Ogre::Vector3(-0.3f, 0, 0));
    steps(100);
    ASSERT_EQ(1u, errorLines().size());
    const std::string line = errorLines()[0];
    // The line names each shape with its position, so the failing pair can be found from the log
    // alone.
    EXPECT_NE(std::string::npos, line.find("a box at (-0.3, 0, 0)")) << line;
    EXPECT_NE(std::string::npos, line.find("a cylinder at (0, 0, 0)")) << line;
    // The failing test gives the listener no contact.
    EXPECT_EQ(0, listener.count);
    // At x = -10 the box is far from the cylinder of radius 0.5, so two steps pass without the
    // failure, which makes the next failure count as a new one.
    thin->setPosition(Ogre::Vector3(-10, 0, 0));
    steps(2);
    thin->setPosition(Ogre::Vector3(-0.3f, 0, 0));
    steps(100);
    // Back at x = -0.3 the failure returns and is told a second time, once for these 100 steps.
    EXPECT_EQ(2u, errorLines().size());
}

// Dropped flat onto a floor, cylinders thinner than ODE takes rest on it as thin ones do.
TEST(OdeWorld, ThinCylindersRestOnAFloorAsDiscs)
{
    // Each case is a cylinder along Z, made thin by its length or by its Z scale, so under gravity
    // along -Z it falls flat. The floor is 10 × 10 × 1 centred at z = -0.5, its top at z = 0.
    const struct {
        const char* what;
        MakeShape shape;
    } cases[] = {
        {"1e-15 long", cylinder(1e-15f)},
        {"4e-16 long", cylinder(THIN)},
        {"scaled to 4e-16", cylinder(1, THIN)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        world.setGravity(Ogre::Vector3(0, 0, -9.81f));
        ExactVariableStepHandler handler(&world, 1, 0.01f, 1.0f / 30, 1.0f);
        BoxGeometry floor(Ogre::Vector3(10, 10, 1), world.getDefaultSpace());
        floor.setPosition(Ogre::Vector3(0, 0, -0.5f));
        Body body(&world);
        // The mass comes from SphereMass(1, 0.5), not from the shape hanging on the body.
        ASSERT_TRUE(body.setMass(SphereMass(1.0f, 0.5f)));
        auto disc = c.shape(world.getDefaultSpace());
        disc->setBody(&body);
        // Falling 1 m at 9.81 m/s² takes sqrt(2 / 9.81), about 0.45 s. The check starts after step
        // 101, at 1.01 s, and needs the centre within 0.01 of the floor's top at z = 0, which only
        // a shape of near-zero thickness lying flat can meet.
        body.setPosition(Ogre::Vector3(0, 0, 1));
        // Down within half a second, then on the floor for the rest of two.
        for (int i = 0; i < 200; ++i) {
            handler.step(0.01f);
            if (i >= 100) {
                ASSERT_NEAR(0.0f, body.getPosition().z, 0.01f) << "after " << (i + 1) * 0.01f << " s";
            }
        }
    }
}

// Shared checks for two geometry types that take a radius and a length; name goes into failure
// messages and, capitalised, builds the exception text expected.
template <typename RoundShape>
void checkRoundGeometry(const std::string& name)
{
    std::string capitalised = name;
    // The cast to unsigned char keeps toupper defined for every char value.
    capitalised[0] = char(std::toupper(static_cast<unsigned char>(capitalised[0])));
    // A try block instead of EXPECT_THROW, so the exception's text can be compared; if the
    // constructor accepts the infinite length, ADD_FAILURE records it and the test goes on.
    try {
        RoundShape bad(1.0f, std::numeric_limits<float>::infinity());
        ADD_FAILURE() << name << " with an infinite length was accepted";
    } catch (const InvalidArgumentException& e) {
        EXPECT_EQ(capitalised + " geometry radius and length must be finite, not negative and within 1e15.",
            std::string(e.what()));
    }

    RoundShape shape(0.5f, 2.0f);
    EXPECT_FLOAT_EQ(0.5f, shape.getRadius());
    EXPECT_FLOAT_EQ(2.0f, shape.getLength());
    // Scale (2, 3, 4): radius 0.5 × 3, the larger of 2 and 3, is 1.5; length 2 × 4 is 8.
    shape.setScale(Ogre::Vector3(2, 3, 4)); // radius follows the larger of X and Y
    EXPECT_FLOAT_EQ(1.5f, shape.getRadius());
    EXPECT_FLOAT_EQ(8.0f, shape.getLength());
    // (1, 1) under the kept scale gives radius 1 × 3 = 3 and length 1 × 4 = 4.
    shape.setDefinition(1.0f, 1.0f); // unscaled values, the scale still applies
    EXPECT_FLOAT_EQ(3.0f, shape.getRadius());
    EXPECT_FLOAT_EQ(4.0f, shape.getLength());
    EXPECT_THROW(shape.setDefinition(-1.0f, 1.0f), InvalidArgumentException);
    // Within range unscaled, beyond it once scaled.
    EXPECT_THROW(shape.setDefinition(1.0f, 1e15f), InvalidArgumentException);
    EXPECT_THROW(shape.setScale(Ogre::Vector3(1, 1, 2e15f)), InvalidArgumentException);
    EXPECT_FLOAT_EQ(3.0f, shape.getRadius());
    EXPECT_FLOAT_EQ(4.0f, shape.getLength());
}

TEST(OdeGeometry, CapsulesAndCylindersScaleAndRefuseBadSizesAlike)
{
    checkRoundGeometry<CapsuleGeometry>("capsule");
    checkRoundGeometry<CylinderGeometry>("cylinder");
}

TEST(OdeGeometry, BadSizesThrowInsteadOfAborting)
{
    // Each bad size is refused with an exception; these geometries are made without a space.
    EXPECT_THROW(BoxGeometry(Ogre::Vector3(-1, 1, 1)), InvalidArgumentException);
    EXPECT_THROW(SphereGeometry(-0.5f), InvalidArgumentException);
    EXPECT_THROW(CylinderGeometry(1.0f, -1.0f), InvalidArgumentException);
    EXPECT_THROW(CapsuleGeometry(-1.0f, 1.0f), InvalidArgumentException);
    EXPECT_THROW(RayGeometry(-1.0f), InvalidArgumentException);
    const float huge = 1e30f;
    EXPECT_THROW(BoxGeometry(Ogre::Vector3(huge, 1, 1)), InvalidArgumentException);
    EXPECT_THROW(SphereGeometry(2e15f), InvalidArgumentException);
    EXPECT_THROW(RayGeometry(2e15f), InvalidArgumentException);

    // A refused setSize keeps (1, 2, 3); after scaling by 2, getSize reports the scaled size (2,
    // 4, 6).
    BoxGeometry box(Ogre::Vector3(1, 2, 3));
    EXPECT_THROW(box.setSize(Ogre::Vector3(1, -2, 3)), InvalidArgumentException);
    EXPECT_EQ(Ogre::Vector3(1, 2, 3), box.getSize());
    box.setScale(Ogre::Vector3(2, 2, 2));
    EXPECT_EQ(Ogre::Vector3(2, 4, 6), box.getSize());
    // A negative scale, a huge one, and one that would carry the unscaled Y size 2 to 2e15 are all
    // refused.
    for (const Ogre::Vector3& scale :
        {Ogre::Vector3(-1, 1, 1), Ogre::Vector3(huge, 1, 1), Ogre::Vector3(1, 1e15f, 1)}) {
        EXPECT_THROW(box.setScale(scale), InvalidArgumentException) << scale;
    }
    // (1e15, 1, 1) under the kept scale 2 would be 2e15 on X; the refusal leaves both size and
    // scale as they were.
    EXPECT_THROW(box.setSize(Ogre::Vector3(1e15f, 1, 1)), InvalidArgumentException);
    EXPECT_EQ(Ogre::Vector3(2, 4, 6), box.getSize());
    EXPECT_EQ(Ogre::Vector3(2, 2, 2), box.getScale());

    SphereGeometry sphere(1.0f);
    EXPECT_THROW(sphere.setRadius(-3.0f), InvalidArgumentException);
    EXPECT_THROW(sphere.setRadius(huge), InvalidArgumentException);
    EXPECT_FLOAT_EQ(1.0f, sphere.getRadius());

    // Each of setDefinition's two vectors is given an overflowing value in turn and refused, and a
    // refused length leaves 1.
    RayGeometry ray(1.0f);
    const Ogre::Vector3 overflowing(huge, huge, huge);
    EXPECT_THROW(ray.setDefinition(Ogre::Vector3::ZERO, overflowing), InvalidArgumentException);
    EXPECT_THROW(ray.setDefinition(overflowing, Ogre::Vector3::UNIT_X), InvalidArgumentException);
    EXPECT_THROW(ray.setLength(huge), InvalidArgumentException);
    EXPECT_FLOAT_EQ(1.0f, ray.getLength());
}

// Each out-of-range pose call is ignored with a warning, leaving the pose set first.
TEST(OdeGeometry, PosesOutOfRangeLeaveTheGeometryWhereItWas)
{
    tolva::test::LogCapture log;
    World world;
    SphereGeometry sphere(1.0f, world.getDefaultSpace());
    sphere.setPosition(Ogre::Vector3(1, 2, 3));
    const float huge = 1e30f;
    sphere.setPosition(Ogre::Vector3(0, huge, 0));
    sphere.setOffsetPosition(Ogre::Vector3(huge, 0, 0));
    sphere.setOrientation(Ogre::Quaternion(huge, huge, huge, huge));
    // The sphere keeps the position (1, 2, 3) and its untouched identity orientation.
    EXPECT_EQ(Ogre::Vector3(1, 2, 3), sphere.getWorldPosition());
    EXPECT_EQ(Ogre::Quaternion::IDENTITY, sphere.getWorldOrientation());
    EXPECT_TRUE(log.contains("Warning: Attempt to set a geometry position that is not finite or out of range."));

    // An offset within range turned by an orientation, or added to a far position, can still
    // land out of range: the pose ODE gets is checked as a whole.
    sphere.setPosition(Ogre::Vector3(9e6f, 0, 0));
    // Position and offset at 9e6 each would compose to 1.8e7 on X, yet the world position stays at
    // 9e6: the offset was not applied.
    sphere.setOffsetPosition(Ogre::Vector3(9e6f, 0, 0));
    EXPECT_EQ(Ogre::Vector3(9e6f, 0, 0), sphere.getWorldPosition());
    // Far beyond the range ODE's collision space can count in (a small sphere: about 2.6e8).
    sphere.setPosition(Ogre::Vector3(0, 0, 1e9f));
    // The far position is refused too, so the sphere keeps the pose it had before it.
    EXPECT_EQ(Ogre::Vector3(9e6f, 0, 0), sphere.getWorldPosition());
    // A collision pass runs over the sphere as left; nothing is expected of it but to return.
    world.collideForStep();
}

// Each of the 200 frames of 0.01 s is one 0.01 s step, two seconds in all. The calm body moves 1
// m/s × 2 s from x = 10 to x = 12; the spheres on calm and pushed start 10 apart with radius 1 and
// never meet.
TEST(OdeWorld, BodiesThrownOutOfRangeAreStoppedWhereTheyStood)
{
    tolva::test::LogCapture log;
    World world;
    ExactVariableStepHandler handler(&world, ExactVariableStepHandler::STEP_QUICK, 0.01f, 1.0f, 1.0f);
    Body calm(&world), pushed(&world), spun(&world);
    SphereGeometry ball(1.0f, world.getDefaultSpace()), other(1.0f, world.getDefaultSpace());
    ball.setBody(&pushed);
    other.setBody(&calm);
    calm.setPosition(Ogre::Vector3(10, 0, 0));
    calm.setLinearVelocity(Ogre::Vector3(1, 0, 0));
    pushed.setPosition(Ogre::Vector3(0, 5, 0));
    // At 1e15 m/s one 0.01 s step would carry the body 1e13 m; it is put back where it stood, at
    // (0, 5, 0), with zero velocity, and put to sleep.
    pushed.setLinearVelocity(Ogre::Vector3(0, 1e15f, 0));
    // 3e38 is close to the largest float; the expectation only needs the orientation to stay a
    // unit quaternion within 1e-3.
    spun.setAngularVelocity(Ogre::Vector3(0, 3e38f, 0));
    for (int frame = 0; frame < 200; ++frame) {
        handler.step(0.01f);
    }
    EXPECT_FALSE(pushed.isAwake());
    EXPECT_EQ(Ogre::Vector3(0, 5, 0), pushed.getPosition());
    EXPECT_EQ(Ogre::Vector3::ZERO, pushed.getLinearVelocity());
    // Any finite spin keeps the body a rotation.
    EXPECT_NEAR(1.0f, spun.getOrientation().Norm(), 1e-3f);
    EXPECT_TRUE(calm.isAwake());
    EXPECT_NEAR(12.0f, calm.getPosition().x, 1e-3f);
    // The warning appears exactly once over the 200 frames.
    EXPECT_EQ(1,
        log.count("Warning: A body was thrown out of the range the physics can simulate; it was stopped "
                  "and disabled."));
}

// The handler takes 0.001 s steps, as getStepSize confirms at the end. A 0.5 s frame asks for more
// steps than MAX_STEPS_PER_FRAME, and only that many run.
TEST(OdeStepHandler, AFrameTakesABoundedNumberOfStepsAndDropsTheRest)
{
    World world;
    ExactVariableStepHandler handler(&world, ExactVariableStepHandler::STEP_QUICK, 0.001f, 1.0f, 10.0f);
    struct Counter : StepListener {
        unsigned int steps = 0;
        bool preStep(float) override { return true; }
        bool middleStep(float) override { return true; }
        // The comma operator counts the step and then returns true, so steps holds each completed
        // step once.
        bool postStep(float) override { return ++steps, true; }
    } counter;
    handler.setStepListener(&counter);
    handler.step(0.5f); // five thousand steps asked for
    EXPECT_EQ(ExactVariableStepHandler::MAX_STEPS_PER_FRAME, counter.steps);
    // A zero-length frame takes no step, so the steps dropped by the cap were not kept for later
    // frames.
    handler.step(0.0f);
    EXPECT_EQ(ExactVariableStepHandler::MAX_STEPS_PER_FRAME, counter.steps);
    handler.step(0.0105f);
    EXPECT_EQ(ExactVariableStepHandler::MAX_STEPS_PER_FRAME + 105, counter.steps);
    // Zero, 1e-9, the subnormal 1e-45 and NaN are each refused, and the step size stays 0.001.
    for (float size : {0.0f, 1e-9f, 1e-45f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_THROW(handler.setStepSize(size), InvalidArgumentException) << size;
    }
    EXPECT_FLOAT_EQ(0.001f, handler.getStepSize());
}

// Without a body, the offset is turned by the geometry's own orientation and added to its
// position: (1, 0, 0) turned 90 degrees about Y is (0, 0, -1), plus (0, 5, 0) gives (0, 5, -1).
// getPosition still reports the position alone.
TEST(OdeGeometry, OffsetWithoutBodyIsComposedWithThePose)
{
    BoxGeometry box(Ogre::Vector3(1, 1, 1));
    box.setOffsetPosition(Ogre::Vector3(1, 0, 0));
    box.setPosition(Ogre::Vector3(0, 5, 0));
    box.setOrientation(Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Y));
    EXPECT_TRUE(box.getWorldPosition().positionEquals(Ogre::Vector3(0, 5, -1), 1e-4f));
    EXPECT_EQ(Ogre::Vector3(0, 5, 0), box.getPosition());

    // Hanging it on a body keeps the offset, now relative to the body.
    World world;
    Body body(&world);
    body.setPosition(Ogre::Vector3(10, 0, 0));
    box.setBody(&body);
    // On the body, the world position is the body's (10, 0, 0) plus the offset (1, 0, 0),
    // unturned, so the geometry's own position and orientation no longer count.
    EXPECT_TRUE(box.getWorldPosition().positionEquals(Ogre::Vector3(11, 0, 0), 1e-4f));
}

// setMass returns false for a zero mass and for a box with a zero side, keeping the 2 already set.
TEST(OdeMass, InvalidMassesAreRefusedWithoutAborting)
{
    World world;
    Body body(&world);
    ASSERT_TRUE(body.setMass(SphereMass(2.0f, 1.0f)));
    EXPECT_FALSE(body.setMass(SphereMass(0.0f, 1.0f)));
    EXPECT_FALSE(body.setMass(BoxMass(5.0f, Ogre::Vector3(0, 1, 1))));
    EXPECT_FLOAT_EQ(2.0f, body.getMassValue());

    // An off-centre mass is installed about the body's origin instead of aborting.
    BoxMass shifted(3.0f, Ogre::Vector3(1, 1, 1));
    // Translated 2 along Y, the box's centre of mass leaves the body's origin; setMass still
    // accepts it and takes its value 3.
    shifted.translate(Ogre::Vector3(0, 2, 0));
    EXPECT_TRUE(body.setMass(shifted));
    EXPECT_FLOAT_EQ(3.0f, body.getMassValue());

    // The default description is a usable unit mass at any value.
    Mass plain;
    // adjust sets the total mass to 4, and an empty getProblem means the description is usable;
    // the later adjust to -1 is refused and leaves 4.
    plain.adjust(4.0f);
    EXPECT_TRUE(plain.getProblem().empty());
    EXPECT_TRUE(body.setMass(plain));
    EXPECT_FLOAT_EQ(4.0f, body.getMassValue());
    plain.adjust(-1.0f);
    EXPECT_FLOAT_EQ(4.0f, plain.getMassValue());
}

// Each bad value is ignored rather than stored: a NaN velocity leaves (1, 2, 3), dampings of -1,
// 1.5 and NaN leave 0.5 and 0.25, and a zero quaternion, which is no rotation, leaves the
// identity.
TEST(OdeBody, BadValuesAreRefused)
{
    World world;
    Body body(&world);
    body.setLinearVelocity(Ogre::Vector3(1, 2, 3));
    body.setLinearVelocity(Ogre::Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    EXPECT_EQ(Ogre::Vector3(1, 2, 3), body.getLinearVelocity());
    body.setLinearDamping(0.5f);
    body.setAngularDamping(0.25f);
    for (float damping : {-1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN()}) {
        body.setLinearDamping(damping);
        body.setAngularDamping(damping);
    }
    EXPECT_FLOAT_EQ(0.5f, body.getLinearDamping());
    EXPECT_FLOAT_EQ(0.25f, body.getAngularDamping());
    body.setOrientation(Ogre::Quaternion(0, 0, 0, 0));
    EXPECT_EQ(Ogre::Quaternion::IDENTITY, body.getOrientation());
}

// The world goes first while a body, a geometry and a joint still refer to it. Afterwards the body
// still moves the geometry hung on it, the geometry reports no space, destroying the body leaves
// the geometry with no body, and the rest are destroyed without the world.
TEST(OdeLifetime, BodiesGeometriesAndJointsMayOutliveTheWorld)
{
    auto world = std::make_unique<World>();
    auto body = std::make_unique<Body>(world.get());
    auto other = std::make_unique<Body>(world.get());
    auto sphere = std::make_unique<SphereGeometry>(1.0f, world->getDefaultSpace());
    sphere->setBody(body.get());
    auto joint = std::make_unique<HingeJoint>(world.get());
    joint->attach(body.get(), other.get());
    world.reset();
    body->setPosition(Ogre::Vector3(1, 2, 3));
    EXPECT_EQ(Ogre::Vector3(1, 2, 3), sphere->getWorldPosition());
    EXPECT_EQ(nullptr, sphere->getSpace());
    body.reset();
    EXPECT_EQ(nullptr, sphere->getBody());
    joint.reset();
    sphere.reset();
    other.reset();
}

// a is fixed to nothing, which the expectation shows holds it in place: after 50 steps, 0.5 s, it
// is within 0.01 of y = 0. b, free, has fallen about 0.5 × 9.81 × 0.25 ≈ 1.2 m by then, well past
// -0.05.
TEST(OdeJoint, FixedJointHoldsBodiesTogetherAndHingeReportsItsRate)
{
    World world;
    world.setGravity(Ogre::Vector3(0, -9.81f, 0));
    ExactVariableStepHandler handler(&world, 1, 0.01f, 1.0f / 30, 1.0f);
    Body a(&world), b(&world);
    b.setPosition(Ogre::Vector3(1, 0, 0));
    FixedJoint fixed(&world);
    fixed.attach(&a, nullptr);
    for (int i = 0; i < 50; ++i) {
        handler.step(0.01f);
    }
    EXPECT_NEAR(0.0f, a.getPosition().y, 0.01f);
    EXPECT_LT(b.getPosition().y, -0.05f);

    // b is hinged to nothing at the origin about Z; spinning it at 2 about Z gives a hinge rate of
    // 2 with no step taken, and b is reported as the hinge's first body.
    HingeJoint hinge(&world);
    hinge.attach(&b, nullptr);
    hinge.setAnchor(Ogre::Vector3(0, 0, 0));
    hinge.setAxis(Ogre::Vector3::UNIT_Z);
    b.setAngularVelocity(Ogre::Vector3(0, 0, 2));
    EXPECT_NEAR(2.0f, hinge.getAngleRate(), 1e-4f);
    EXPECT_EQ(&b, hinge.getFirstBody());
}

// Joining a body to itself is refused with a warning, and the hinge is left with no first body.
TEST(OdeJoint, AttachingABodyToItselfIsRefused)
{
    tolva::test::LogCapture log;
    World world;
    Body body(&world);
    HingeJoint hinge(&world);
    hinge.attach(&body, &body);
    EXPECT_EQ(nullptr, hinge.getFirstBody());
    EXPECT_TRUE(log.contains("Warning: Attempt to attach a joint to the same body twice."));
}

// A geometry carried by a transform and hung on a body is refused from either side: taking one
// already on a body throws and leaves the transform empty, and hanging a carried one on a body
// afterwards is refused with a warning. The ground box sits at the origin, where the carried
// sphere of radius 0.5 overlaps it, so the step still finds contacts through the transform.
TEST(OdeTransformGeometry, NeverCarriesAGeometryThatHangsOnABody)
{
    tolva::test::LogCapture log;
    World world;
    FunctionListener listener;
    world.setCollisionListener(&listener);
    ExactVariableStepHandler handler(&world, 1, 0.01f, 1.0f / 30, 1.0f);
    Body body(&world);
    BoxGeometry ground(Ogre::Vector3(10, 1, 10), world.getDefaultSpace());
    TransformGeometry transform(world.getDefaultSpace());

    auto onBody = std::make_unique<SphereGeometry>(0.5f);
    onBody->setBody(&body);
    EXPECT_THROW(transform.setEncapsulatedGeometry(onBody.get()), InvalidArgumentException);
    EXPECT_EQ(nullptr, transform.getEncapsulatedGeometry());

    auto* carried = new SphereGeometry(0.5f);
    transform.setEncapsulatedGeometry(carried);
    carried->setBody(&body);
    EXPECT_EQ(nullptr, carried->getBody());
    EXPECT_TRUE(log.contains("Warning: Attempt to hang a geometry carried by a transform geometry on a body."));
    handler.step(0.01f);
    EXPECT_GT(listener.count, 0);
}
