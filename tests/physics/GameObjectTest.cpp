// Game objects mirror the hierarchy in the scene graph; physical children hang on their nodes.
#include "PhysicsFixture.h"

#include "core/Exceptions.h"
#include "physics/CompoundPhysical.h"
#include "physics/MovableObject.h"
#include "physics/PhysicsObject.h"
#include "physics/RayObject.h"
#include "physics/SinglePhysical.h"
#include "physics/Trigger.h"
#include "platform/OdeBody.h"
#include "platform/OdeBoxGeometry.h"
#include "platform/OdeSphereGeometry.h"
#include "platform/OdeGeometry.h"
#include "platform/OdeRayGeometry.h"
#include "scene/GameObject.h"
#include "scene/NodeObject.h"
#include "support/LogCapture.h"

#include <OgreSceneNode.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tolva;

namespace {

// make() creates a scene node, hangs it directly under the root and wraps it, so every game object
// in these tests starts as a child of the root.
class GameObjects : public tolva::test::PhysicsFixture {
protected:
    std::unique_ptr<GameObject> make()
    {
        Ogre::SceneNode* node = mSceneManager->createSceneNode();
        mSceneManager->getRootSceneNode()->addChild(node);
        return std::make_unique<GameObject>(node);
    }
};

} // namespace

TEST_F(GameObjects, ChildNodesFollowTheHierarchy)
{
    auto a = make();
    auto b = make();
    auto child = make();
    // Adding moves the child's scene node under the new parent's node.
    EXPECT_TRUE(a->addChild(child.get()));
    EXPECT_EQ(a->getNode(), child->getNode()->getParentSceneNode());
    // Adding the child to b takes it from a, so a's node ends with no children.
    EXPECT_TRUE(b->addChild(child.get()));
    EXPECT_EQ(b->getNode(), child->getNode()->getParentSceneNode());
    EXPECT_EQ(0u, a->getNode()->numChildren());
    // setParent is the other way to change the hierarchy and must move the node back the same way.
    child->setParent(a.get());
    EXPECT_EQ(a->getNode(), child->getNode()->getParentSceneNode());
    EXPECT_EQ(0u, b->getNode()->numChildren());
    // A null child is refused with false.
    EXPECT_FALSE(a->addChild(nullptr));
    EXPECT_TRUE(a->removeChild(child.get()));
    // After removal the child's node has no parent scene node at all and is not put back under the
    // root.
    EXPECT_EQ(nullptr, child->getNode()->getParentSceneNode());
}

// The parent sits at (10, 0, 0) and is turned 90 about Y; the expected values show the angle is in
// degrees. The child's local (0, 0, 1) turns to (1, 0, 0), giving the world position (11, 0, 0).
TEST_F(GameObjects, TransformsAndSpaceConversions)
{
    auto parent = make();
    auto child = make();
    parent->addChild(child.get());
    parent->setPosition(Ogre::Vector3(10, 0, 0));
    parent->rotate(Ogre::Vector3::UNIT_Y, 90);
    child->setPosition(Ogre::Vector3(0, 0, 1));
    // _update recomputes the derived transforms before any world value is read.
    mSceneManager->getRootSceneNode()->_update(true, false);
    EXPECT_TRUE(child->getWorldPosition().positionEquals(Ogre::Vector3(11, 0, 0), 1e-4f));
    const Ogre::Vector3 v(1, 2, 3);
    // With true, the round trip through world space must return v unchanged.
    EXPECT_TRUE(child->localise(child->globalise(v, true), true).positionEquals(v, 1e-4f));
    // With false only the rotation applies: UNIT_Z comes out as UNIT_X, with no parent or child
    // translation added.
    EXPECT_TRUE(child->globalise(Ogre::Vector3::UNIT_Z, false).positionEquals(Ogre::Vector3::UNIT_X, 1e-4f));
    // In world space the X turn is applied on the left of the inherited Y turn, which gives the
    // product expected below.
    child->setRotationMode(Ogre::Node::TS_WORLD);
    child->rotate(Ogre::Vector3::UNIT_X, 90);
    mSceneManager->getRootSceneNode()->_update(true, false);
    EXPECT_TRUE(child->getWorldOrientation().equals(Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_X)
            * Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Y),
        Ogre::Radian(1e-3f)));
}

// The geometry hangs on the holder's node. Its offset (0, 1, 0) plus the holder's (5, 0, 0) must
// give (5, 1, 0) once a physics frame has run.
TEST_F(GameObjects, GeometriesHangOnTheNodeAndFollowIt)
{
    auto holder = make();
    SinglePhysical fixed(mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)));
    fixed.setOffsetPosition(Ogre::Vector3(0, 1, 0));
    EXPECT_TRUE(holder->addChild(&fixed));
    EXPECT_EQ(holder->getNode(), fixed.getGeometry(0)->getParentSceneNode());
    holder->setPosition(Ogre::Vector3(5, 0, 0));
    frame(0.01f); // the physics frame brings the nodes up to date first
    EXPECT_TRUE(fixed.getGeometry(0)->getWorldPosition().positionEquals(Ogre::Vector3(5, 1, 0), 1e-4f));
    EXPECT_TRUE(holder->removeChild(&fixed));
    // Removal detaches the geometry from the node entirely.
    EXPECT_EQ(nullptr, fixed.getGeometry(0)->getParentSceneNode());
}

TEST_F(GameObjects, BodiesLeadTheirNodes)
{
    mPhysics->setGravity(Ogre::Vector3(0, -10, 0));
    auto holder = make();
    MovableObject ball(mPhysics->createSphereGeometry(0.5f), 1.0f);
    // A partner mask of 0 lets the ball fall freely under gravity -10.
    ball.setCollisionPartners(0);
    ball.setPosition(Ogre::Vector3(0, 10, 0));
    EXPECT_TRUE(holder->addChild(&ball));
    EXPECT_EQ(holder->getNode(), ball.getBody()->getParentSceneNode());
    frames(10, 0.01f);
    EXPECT_LT(ball.getPosition().y, 10.0f);
    // The body leads: after falling, the holder's node is found where the ball's body is, not the
    // other way round.
    EXPECT_TRUE(holder->getNode()->_getDerivedPosition().positionEquals(ball.getPosition(), 1e-4f));
}

// A zero x scale and 1e-40f, which is below the smallest normal float, are both scales that cannot
// be divided by. The ball must not write an infinite or NaN position into the holder's node under
// them.
TEST_F(GameObjects, BodyUnderAScaleThatCountsAsZeroLeavesItsNodeInPlace)
{
    for (const Ogre::Vector3& scale : {Ogre::Vector3(0, 1, 1), Ogre::Vector3(1, 1e-40f, 1)}) {
        SCOPED_TRACE(scale);
        auto camera = make();
        auto holder = make();
        camera->addChild(holder.get());
        MovableObject ball(mPhysics->createSphereGeometry(0.5f), 1.0f);
        ball.setCollisionPartners(0);
        // With no partners and no gravity the ball stays at (0, 2, 0), so the expected place is
        // fixed.
        ball.setAffectedByGravity(false);
        ball.setPosition(Ogre::Vector3(0, 2, 0));
        camera->setScale(scale);
        EXPECT_TRUE(holder->addChild(&ball));
        frames(3, 0.01f);
        const Ogre::Vector3 place = holder->getNode()->getPosition();
        EXPECT_TRUE(std::isfinite(place.x) && std::isfinite(place.y) && std::isfinite(place.z)) << place;
        // Written back again once the scale can be divided by.
        camera->setScale(Ogre::Vector3(2, 2, 2));
        frames(1, 0.01f);
        // The ball's world y 2 under the camera's scale 2 gives the local y 1.
        EXPECT_TRUE(holder->getNode()->getPosition().positionEquals(Ogre::Vector3(0, 1, 0), 1e-4f));
    }
}

// Every call in the table would put a physical object below the holder past 1e7. Each is either
// refused by InvalidArgumentException or logged once as a warning, and afterwards the holder, its
// ray and the carried box are all where they were.
TEST_F(GameObjects, MovesThatWouldTakeARayBeyond1e7AreRefusedChangingNothing)
{
    tolva::test::LogCapture log;
    // root wraps the scene's root node, so the root itself can be moved and scaled in the cases.
    NodeObject root(mSceneManager->getRootSceneNode());
    auto far = make();
    auto holder = make();
    auto stranger = make();
    root.addChild(far.get());
    far->addChild(holder.get());
    holder->setPosition(Ogre::Vector3(1, 0, 0));
    // The stranger at 2e7 is the far parent used by the two reparenting cases.
    stranger->setPosition(Ogre::Vector3(2e7f, 0, 0));
    RayObject ray(Ogre::Vector3(0, -1, 0));
    EXPECT_TRUE(holder->addChild(&ray));
    MovableObject ball(mPhysics->createSphereGeometry(0.5f), 1.0f);
    ball.setAffectedByGravity(false);
    // A game object whose own node carries a box: no physical child of its own.
    SinglePhysical box(mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)));
    Ogre::SceneNode* carrierNode = mSceneManager->createSceneNode();
    mSceneManager->getRootSceneNode()->addChild(carrierNode);
    PhysicsObject carrier(carrierNode, &box);
    EXPECT_TRUE(holder->addChild(&carrier));
    // The carrier sits 1e3 along z, so far's scale of 2e4 takes the box to 2e7 while the holder at
    // x 1 only reaches 2e4.
    carrier.setPosition(Ogre::Vector3(0, 0, 1e3f));
    // This frame puts the ray and the box in place before the baseline positions are checked.
    frame(0.01f);

    const std::string warning = "Warning: Attempt to place a hierarchical where a physical object of it would be beyond 1e7.";
    struct Call {
        const char* name;
        std::function<void()> call;
        bool throws;
    };
    const std::vector<Call> calls = {
        {"the holder's position", [&] { holder->setPosition(Ogre::Vector3(2e7f, 0, 0)); }, true},
        {"an ancestor's position", [&] { far->setPosition(Ogre::Vector3(0, 1e15f, 0)); }, true},
        {"an ancestor's scale", [&] { far->setScale(Ogre::Vector3(1e9f)); }, true},
        {"the root node object's position", [&] { root.setPosition(Ogre::Vector3(0, 0, 1e15f)); }, true},
        // The ray three levels down would end at 9e9.
        {"the holder's position just after the root node object was scaled",
            [&] {
                // Under root scale 1e3, far and the holder each multiply in turn, so the holder's
                // 9e6 takes the ray to 9e9.
                root.setScale(Ogre::Vector3(1e3f));
                // The destructor restores the root's scale even when setPosition throws, so the
                // following cases start at unit scale.
                struct ScaleBack {
                    NodeObject& root;
                    ~ScaleBack() { root.setScale(Ogre::Vector3::UNIT_SCALE); }
                } back{root};
                holder->setPosition(Ogre::Vector3(9e6f, 0, 0));
            },
            true},
        {"the carrier's position", [&] { carrier.setPosition(Ogre::Vector3(0, 0, 2e7f)); }, true},
        {"an ancestor's scale that takes only the carried box far", [&] { far->setScale(Ogre::Vector3(2e4f)); },
            true},
        {"a far parent adding the holder", [&] { EXPECT_FALSE(stranger->addChild(holder.get())); }, false},
        {"the holder choosing a far parent", [&] { holder->setParent(stranger.get()); }, false},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        // Clearing the log makes the count reflect only this call.
        log.clear();
        if (call.throws) {
            EXPECT_THROW(call.call(), InvalidArgumentException);
        } else {
            // Reparenting calls do not throw; they refuse and leave the warning as their only
            // trace.
            call.call();
            EXPECT_EQ(1, log.count(warning));
        }
        // Two frames would carry any change that got through into the physics positions before the
        // checks.
        frames(2, 0.01f);
        EXPECT_EQ(far.get(), holder->getParent());
        EXPECT_TRUE(ray.getRayGeometry()->getStart().positionEquals(Ogre::Vector3(1, 0, 0), 1e-4f));
        // The looser tolerance suits a coordinate of 1e3 held in float.
        EXPECT_TRUE(box.getGeometry(0)->getWorldPosition().positionEquals(Ogre::Vector3(1, 0, 1e3f), 1e-2f));
    }
}

TEST_F(GameObjects, AGameObjectMadeTheChildOfAPhysicalObjectIsWarnedOfWithWhatToDoInstead)
{
    // Builds the exact warning for a given parent type name, so log.count matches whole lines.
    const auto warning = [](const std::string& parent) {
        return "Warning: The GameObject was made a child of a physical object (" + parent
            + "), which places no game objects: it stays at the world's origin. Make the physical object the body "
              "of a mesh instead (mesh.addChildAsBody(body)), and what should follow it children of that mesh.";
    };
    const auto box = [this] { return mPhysics->createBoxGeometry(Ogre::Vector3(1, 1, 1)); };
    const struct {
        const char* parent;
        std::function<std::unique_ptr<PhysicalBase>()> make;
    } parents[] = {
        {"MovableObject", [&] { return std::make_unique<MovableObject>(box(), 1.0f); }},
        {"SinglePhysical", [&] { return std::make_unique<SinglePhysical>(box()); }},
        {"CompoundPhysical", [&] { return std::make_unique<CompoundPhysical>(); }},
        {"Trigger", [&] { return std::make_unique<Trigger>(Ogre::Vector3(1, 1, 1)); }},
        {"RayObject", [&] { return std::make_unique<RayObject>(Ogre::Vector3(0, 0, 1)); }},
    };
    // Each of the five physical types is tried as the parent, both through parent.addChild and
    // through child.setParent.
    for (const auto& row : parents) {
        for (const bool byParent : {false, true}) {
            SCOPED_TRACE(std::string(row.parent) + (byParent ? ", child.setParent" : ", parent.addChild"));
            // A fresh capture for each combination keeps the counts separate.
            tolva::test::LogCapture log;
            auto parent = row.make();
            auto child = make();
            if (byParent) {
                child->setParent(parent.get());
            } else {
                EXPECT_TRUE(parent->addChild(child.get()));
            }
            // The child is attached even though it is warned about.
            EXPECT_EQ(parent.get(), child->getParent()) << "the child is taken all the same";
            EXPECT_EQ(1, log.count(warning(row.parent))) << log.getLines().size() << " lines";
        }
    }

    // A physics object places its children, and a game object places its physical children.
    tolva::test::LogCapture log;
    // Neither a physics object taking a game object nor a game object taking a physical child may
    // log the warning.
    PhysicsObject carrier(mSceneManager->getRootSceneNode()->createChildSceneNode(), nullptr);
    auto child = make();
    EXPECT_TRUE(carrier.addChild(child.get()));
    MovableObject body(box(), 1.0f);
    auto holder = make();
    EXPECT_TRUE(holder->addChild(&body));
    // Every captured line is searched for the warning's key phrase, so any wording of it would be
    // caught.
    for (const std::string& line : log.getLines()) {
        EXPECT_EQ(std::string::npos, line.find("places no game objects")) << line;
    }
}
