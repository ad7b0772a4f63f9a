// Values that are each allowed but combine into ones the rendering engine cannot take: far moves
// of a ribbon trail, scales and positions that multiply down the hierarchy, scales that count as
// zero under a particle system. Each frame must return, and nothing the engine hands on may abort.
#include "SceneFixture.h"

#include <OgreParticleSystem.h>
#include <OgreRibbonTrail.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Engine.h"
#include "core/Exceptions.h"
#include "scene/Graphics.h"
#include "scene/GameObject.h"
#include "scene/NodeObject.h"
#include "scene/ParticleSystem.h"
#include "scene/RibbonTrailEffect.h"

using namespace tolva;
using namespace tolva::test;

namespace {

/// Ends the test program naming the case when what it watches does not return in time: a hang
/// would otherwise show only as the suite's time-out.
class HangWatch {
public:
    // The watcher thread starts here and waits at most 20 seconds for the destructor to set
    // mReturned. On time-out it prints the case and calls std::_Exit(1), which ends the process at
    // once without running destructors or atexit handlers, so a frame stuck in the engine cannot
    // also block the exit.
    explicit HangWatch(std::string what)
        : mWhat(std::move(what))
        , mThread([this] {
            std::unique_lock<std::mutex> lock(mMutex);
            // The predicate form of wait_for reads mReturned under the lock before it sleeps and
            // after every wakeup, so a notify sent before the thread began waiting is not lost,
            // and a spurious wakeup does not end the wait early.
            if (!mDone.wait_for(lock, std::chrono::seconds(20), [this] { return mReturned; })) {
                std::fprintf(stderr, "Did not return: %s\n", mWhat.c_str());
                std::_Exit(1);
            }
        })
    {
    }
    // The flag is set under the mutex before the notify, so the waiting thread sees it whenever it
    // wakes. The join keeps this object alive until the lambda, which captures this, has finished.
    ~HangWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReturned = true;
        }
        mDone.notify_one();
        mThread.join();
    }

private:
    std::string mWhat;
    std::mutex mMutex;
    std::condition_variable mDone;
    bool mReturned = false;
    // Declared last on purpose: members initialise in declaration order, so the thread starts only
    // after mWhat, mMutex, mDone and mReturned exist for its lambda to use.
    std::thread mThread;
};

// False as soon as any component is NaN or infinite.
bool isFinite(const Ogre::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

class WorldBounds : public SceneFixture { };

} // namespace

TEST_F(WorldBounds, RibbonTrailFramesReturnWhateverTheMove)
{
    // The name feeds both SCOPED_TRACE and the HangWatch message. make gets the parent too, so a
    // case can move the trail's node indirectly.
    struct Move {
        const char* name;
        std::function<void(GameObject& parent, RibbonTrailEffect& trail)> make;
    };
    const std::vector<Move> moves = {
        {"a jump of 2e8", [](GameObject&, RibbonTrailEffect& trail) { trail.setPosition(Ogre::Vector3(2e8f, 0, 0)); }},
        {"a translation of 3e9",
            [](GameObject&, RibbonTrailEffect& trail) { trail.translate(Ogre::Vector3(0, 3e9f, 0)); }},
        {"the parent's jump",
            [](GameObject& parent, RibbonTrailEffect&) { parent.setPosition(Ogre::Vector3(0, 0, -2e8f)); }},
        {"a jump of 1e15 of a trail 1e14 long",
            [](GameObject&, RibbonTrailEffect& trail) {
                // The trail's length is set before the jump, so the jump is made by a trail whose
                // own length is already at 1e14.
                trail.setLength(1e14f);
                trail.setPosition(Ogre::Vector3(1e15f, 0, 0));
            }},
        // Steps of 4 (of 20 elements) where a float step is 16.
        {"a short move at 2e8",
            [this](GameObject&, RibbonTrailEffect& trail) {
                trail.setLength(80);
                trail.setPosition(Ogre::Vector3(2e8f, 0, 0));
                // This frame lays the 20 elements at 2e8 first. The 32-unit move that follows is
                // two float steps of 16 at that magnitude, so it is still representable.
                frame();
                trail.translate(Ogre::Vector3(32, 0, 0));
            }},
        {"a move of a trail 1e-30 long",
            [](GameObject&, RibbonTrailEffect& trail) {
                // The trail's length is reduced to 1e-30 just before a move of a whole unit.
                trail.setLength(1e-30f);
                trail.translate(Ogre::Vector3(1, 0, 0));
            }},
        // Laid back to the origin, the elements lie closer than a float square can tell.
        {"a turn of a trail 1e-30 long just laid along a move",
            [this](GameObject&, RibbonTrailEffect& trail) {
                trail.setLength(1e-30f);
                trail.setPosition(Ogre::Vector3(1, 0, 0));
                // The two frames first lay the elements along the move to (1, 0, 0) and then bring
                // them back to the origin, before the rotation is applied.
                frame();
                trail.setPosition(Ogre::Vector3::ZERO);
                frame();
                trail.rotate(Ogre::Vector3::UNIT_Z, 30);
            }},
    };
    // Gives each case's trail its own name, since every case makes a new trail.
    int index = 0;
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        // Parent and trail are built afresh for each case, so nothing one case does reaches the
        // next.
        GameObject parent;
        RibbonTrailEffect trail("trail" + std::to_string(index++), "test/Trail");
        parent.addChild(&trail);
        trail.setLength(10);
        // The settling frame runs before the watch starts, so the watch times only the move and
        // the two frames after it.
        frame();
        // The watch lives until the end of this loop body, so the checks below also fall inside
        // its 20 seconds.
        HangWatch watch(move.name);
        move.make(parent, trail);
        frame();
        frame();
        // The trail goes on from where the node is now.
        Ogre::RibbonTrail* ogre = trail.getTrail();
        // Element 0 of the node's chain is the head. The tolerance grows with distance: at 2e8 it
        // is 1e-6 * 2e8 + 1e-3 = 200.001, while near the origin it stays at about 1e-3.
        const Ogre::Vector3 head = ogre->getChainElement(ogre->getChainIndexForNode(trail.getNode()), 0).position;
        EXPECT_TRUE(head.positionEquals(trail.getWorldPosition(), 1e-6f * trail.getWorldPosition().length() + 1e-3f))
            << head << " " << trail.getWorldPosition();
        const size_t chain = ogre->getChainIndexForNode(trail.getNode());
        // Every element of the chain must be finite, not just the head.
        for (size_t element = 0; element < ogre->getNumChainElements(chain); ++element) {
            EXPECT_TRUE(isFinite(ogre->getChainElement(chain, element).position)) << "element " << element;
        }
    }
}

TEST_F(WorldBounds, ATrailRestartedWhileItsNodeHasAPendingMoveStartsWhereTheNodeIs)
{
    // A new element count restarts the trail, which asks the node where it is; a pending move
    // then reaches the trail while its elements are cleared.
    const std::vector<std::pair<const char*, std::function<void(GameObject&, RibbonTrailEffect&)>>> moves = {
        {"its own move", [](GameObject&, RibbonTrailEffect& trail) { trail.translate(Ogre::Vector3(1, 0, 3)); }},
        {"its parent's move", [](GameObject& parent, RibbonTrailEffect&) { parent.translate(Ogre::Vector3(0, 4, 0)); }},
    };
    // The counter gives a unique trail name for each of the four pairs of move and element count.
    int index = 0;
    for (const auto& move : moves) {
        for (unsigned int elements : {2u, 40u}) {
            SCOPED_TRACE(move.first + (" then " + std::to_string(elements) + " elements"));
            GameObject parent;
            RibbonTrailEffect trail("restarted" + std::to_string(index++), "test/Trail");
            parent.addChild(&trail);
            trail.setLength(10);
            frame();
            HangWatch watch(move.first);
            move.second(parent, trail);
            // No frame runs between the move and the new count, so the move is still pending when
            // the restart asks the node for its position.
            trail.setMaxElements(elements);
            Ogre::RibbonTrail* ogre = trail.getTrail();
            const size_t chain = ogre->getChainIndexForNode(trail.getNode());
            // Both element counts are checked for a restarted chain of exactly two elements.
            ASSERT_EQ(2u, ogre->getNumChainElements(chain));
            for (size_t element = 0; element < 2; ++element) {
                // Both elements must sit at the node's current world position, which already
                // includes the pending move.
                EXPECT_TRUE(
                    ogre->getChainElement(chain, element).position.positionEquals(trail.getWorldPosition(), 1e-4f))
                    << ogre->getChainElement(chain, element).position << " " << trail.getWorldPosition();
            }
            // The frame runs inside the watch, so passing the pending move on after the restart
            // must also return.
            frame();
        }
    }
}

TEST_F(WorldBounds, RibbonTrailRefusesALengthWhoseElementStepIsDenormal)
{
    RibbonTrailEffect trail("trail", "test/Trail");
    trail.setLength(10);
    // All three calls would leave an element step too small to represent normally, either directly
    // or through the node's scale.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"setLength", [&] { trail.setLength(1e-37f); }},
        {"setScale", [&] { trail.setScale(Ogre::Vector3(1, 1, 1e-38f)); }},
        {"scale", [&] { trail.scale(Ogre::Vector3(1, 1, 1e-38f)); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.first);
        // Each refusal must leave length 10 and unit scale behind. Checking after every call also
        // shows that no earlier call left a partial change.
        EXPECT_THROW(call.second(), InvalidArgumentException);
        EXPECT_FLOAT_EQ(10, trail.getLength());
        EXPECT_EQ(Ogre::Vector3::UNIT_SCALE, trail.getScale());
    }
}

TEST_F(WorldBounds, MovesThatWouldTakeADescendantBeyond1e15AreRefusedChangingNothing)
{
    // top (scale 1e15) > middle > leaf at (1, 0, 0): the leaf stands at 1e15 in the world.
    GameObject top, middle, leaf, stranger;
    // With top at scale 1e15, the leaf at local x = 1 stands at exactly 1e15, so any change that
    // makes it larger crosses the limit.
    top.setScale(Ogre::Vector3(1e15f));
    top.addChild(&middle);
    middle.addChild(&leaf);
    leaf.setPosition(Ogre::Vector3(1, 0, 0));
    // The stranger is a separate object of scale 1e15. Put under middle or leaf, its world scale
    // would come to 1e30.
    stranger.setScale(Ogre::Vector3(1e15f));

    const char* const warning = "Warning: Attempt to place a hierarchical where an object of it would have a world "
                                "position or scale beyond 1e15.";
    struct Call {
        const char* name;
        std::function<void()> call;
        // Setters refuse by throwing. Re-parenting calls instead log one warning and, where they
        // return a result, return false.
        bool throws;
    };
    // Traced values: leaf.scale gives a world y-scale of 2e15. top.setPosition moves the leaf to
    // 2e15. middle.translate adds 0.5 * 1e15 = 5e14, giving 1.5e15.
    const std::vector<Call> calls = {
        {"a nested scale", [&] { middle.setScale(Ogre::Vector3(1e15f)); }, true},
        {"a scaling of a nested object", [&] { leaf.scale(Ogre::Vector3(1, 2, 1)); }, true},
        {"a nested position", [&] { leaf.setPosition(Ogre::Vector3(0, 0, 1e15f)); }, true},
        {"an ancestor's position", [&] { top.setPosition(Ogre::Vector3(1e15f, 0, 0)); }, true},
        {"an ancestor's translation", [&] { middle.translate(Ogre::Vector3(0.5f, 0, 0)); }, true},
        {"a scaled child added", [&] { EXPECT_FALSE(middle.addChild(&stranger)); }, false},
        {"a scaled child's new parent", [&] { stranger.setParent(&leaf); }, false},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        // The log is cleared for each call, so the count of 1 below belongs to that call alone.
        mLog->clear();
        if (call.throws) {
            EXPECT_THROW(call.call(), InvalidArgumentException);
        } else {
            call.call();
            EXPECT_EQ(1, mLog->count(warning));
        }
        // The frame lets any change that slipped through reach the world transforms before the
        // exact checks: the leaf is unchanged, and the stranger is still under the root at the
        // origin.
        frame();
        EXPECT_EQ(Ogre::Vector3(1e15f, 0, 0), leaf.getWorldPosition());
        EXPECT_EQ(Ogre::Vector3(1e15f), leaf.getWorldScale());
        EXPECT_EQ(static_cast<Hierarchical*>(graphics().getRootNodeObject()), stranger.getParent());
        EXPECT_EQ(Ogre::Vector3::ZERO, stranger.getWorldPosition());
    }
}

TEST_F(WorldBounds, AnObjectThatOnlyItsParentsScaleKeepsWithin1e15CannotBeTakenFromIt)
{
    // holder (scale 1e-15) > middle (scale 1e15) > leaf at (1e14, 0, 0): the leaf stands near 1e14
    // in the world, and would stand at 1e29 if middle's node stood on its own.
    struct Plain : Hierarchical {
        // A hierarchical with no scene node; its per-frame update does nothing.
        void updateOnce() override { }
    };
    GameObject holder, middle, leaf;
    Plain plain;
    // holder's 1e-15 and middle's 1e15 multiply to about 1, so middle's large scale is harmless
    // only while middle stays under holder.
    holder.setScale(Ogre::Vector3(1e-15f));
    holder.addChild(&middle);
    middle.setScale(Ogre::Vector3(1e15f));
    middle.addChild(&leaf);
    leaf.setPosition(Ogre::Vector3(1e14f, 0, 0));

    const char* const warning = "Warning: Attempt to place a hierarchical where an object of it would have a world "
                                "position or scale beyond 1e15.";
    // Each call would detach middle from holder, directly or by giving it a new parent.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"removed by its parent", [&] { EXPECT_FALSE(holder.removeChild(&middle)); }},
        {"made a root", [&] { middle.setParent(nullptr); }},
        {"given a parent without a node", [&] { middle.setParent(&plain); }},
        {"added to a parent without a node", [&] { EXPECT_FALSE(plain.addChild(&middle)); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.first);
        mLog->clear();
        // None of these calls throws. Each must log the warning exactly once and leave middle
        // under holder, with plain still childless.
        call.second();
        EXPECT_EQ(1, mLog->count(warning));
        frame();
        EXPECT_EQ(static_cast<Hierarchical*>(&holder), middle.getParent());
        EXPECT_TRUE(plain.isLeaf());
        // A ratio rather than equality, because 1e-15 * 1e15 in float is not exactly 1.
        EXPECT_NEAR(1, leaf.getWorldPosition().x / 1e14f, 1e-5f);
    }
    // Scaled back, the same moves are taken.
    middle.setScale(Ogre::Vector3::UNIT_SCALE);
    // Accepted, middle moves from holder to plain, so holder is left with no children.
    EXPECT_TRUE(plain.addChild(&middle));
    EXPECT_EQ(static_cast<Hierarchical*>(&plain), middle.getParent());
    EXPECT_TRUE(holder.isLeaf());
}

TEST_F(WorldBounds, EachCallIsJudgedOnTheTransformsAsTheyAreWithNoFrameBetween)
{
    // Calls on the levels of a chain of five (level -1: a frame), each refused or not. The world
    // transforms the rendering engine caches are stale below an ancestor changed since a frame.
    const auto scale = [](float s) { return [s](GameObject& o) { o.setScale(Ogre::Vector3(s)); }; };
    const auto far = [](GameObject& o) { o.setPosition(Ogre::Vector3(1e6f, 0, 0)); };
    const struct {
        const char* name;
        // Each step is a level, the call, and whether the call must throw. Level -1 has a null
        // call and only runs a frame.
        std::vector<std::tuple<int, std::function<void(GameObject&)>, bool>> steps;
        Ogre::Vector3 leafPosition, leafScale;
    } cases[] = {
        {"scales of 1e15 on alternate levels", {{0, scale(1e15f), false}, {2, scale(1e15f), true}, {4, scale(1e15f), true}},
            Ogre::Vector3::ZERO, Ogre::Vector3(1e15f)},
        {"a move to 1e6 after an ancestor was scaled back down",
            {{0, scale(1e10f), false}, {-1, nullptr, false}, {0, scale(1), false}, {2, far, false}},
            Ogre::Vector3(1e6f, 0, 0), Ogre::Vector3::UNIT_SCALE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new chain for each case, where level n is the parent of level n + 1.
        GameObject chain[5];
        for (int level = 1; level < 5; ++level) {
            chain[level - 1].addChild(&chain[level]);
        }
        frame();
        for (const auto& [level, call, refused] : c.steps) {
            if (level < 0) {
                frame();
            } else if (refused) {
                EXPECT_THROW(call(chain[level]), InvalidArgumentException) << "level " << level;
            } else {
                EXPECT_NO_THROW(call(chain[level])) << "level " << level;
            }
        }
        frame();
        EXPECT_EQ(c.leafPosition, chain[4].getWorldPosition());
        EXPECT_EQ(c.leafScale, chain[4].getWorldScale());
    }
}

TEST_F(WorldBounds, ParticlesUnderAScaleThatCountsAsZeroStayAwayUntilItIsUsable)
{
    // One zero component, one denormal, and a tiny normal value of 1e-16; the test treats each one
    // as a scale that counts as zero.
    const std::vector<std::pair<const char*, Ogre::Vector3>> scales = {
        {"zero", Ogre::Vector3(0, 1, 1)},
        {"denormal", Ogre::Vector3(1, 1e-40f, 1)},
        {"tiny", Ogre::Vector3(1, 1, 1e-16f)},
    };
    // The same scales are set first on the system itself, then on its parent.
    for (bool onAncestor : {false, true}) {
        for (const auto& scale : scales) {
            SCOPED_TRACE(std::string(scale.first) + (onAncestor ? " on an ancestor" : " on the system"));
            GameObject parent;
            ParticleSystem sparks("sparks", "test/Sparks");
            parent.addChild(&sparks);
            Ogre::ParticleSystem* system = sparks.getParticleSystem();
            // The rendering engine moves particles by the clock.
            const auto emitted = [&] {
                for (int i = 0; i < 500 && system->getNumParticles() == 0; ++i) {
                    frame(0.05f);
                }
                return system->getNumParticles() > 0;
            };
            EXPECT_TRUE(emitted());
            (onAncestor ? static_cast<GameObject&>(parent) : sparks).setScale(scale.second);
            // 40 frames of 0.05 give two simulated seconds under the zero-like scale. After them,
            // no particle may remain and the box must be finite.
            for (int i = 0; i < 40; ++i) {
                frame(0.05f);
            }
            EXPECT_EQ(0u, system->getNumParticles());
            EXPECT_TRUE(isFinite(system->getBoundingBox().getMinimum()));
            (onAncestor ? static_cast<GameObject&>(parent) : sparks).setScale(Ogre::Vector3::UNIT_SCALE);
            // Back at unit scale, the system must emit again.
            EXPECT_TRUE(emitted());
        }
    }
}

TEST_F(WorldBounds, ATrailWhoseSpaceHasAScaleThatCountsAsZeroIsPutAwayUntilItIsUsable)
{
    // A trail's elements live in the space of the scene's root, which a script can scale too. New
    // sizes restart the trail in that space.
    NodeObject* root = Engine::getInstance()->getGraphics()->getRootNodeObject();
    const std::vector<std::pair<const char*, std::function<void(RibbonTrailEffect&)>>> changes = {
        {"a move", [](RibbonTrailEffect&) {}},
        {"two elements", [](RibbonTrailEffect& trail) { trail.setMaxElements(2); }},
        {"two chains", [](RibbonTrailEffect& trail) { trail.setNumberOfChains(2); }},
    };
    int index = 0;
    // A denormal component paired with a huge one, a single zero component, and all zeros.
    for (const Ogre::Vector3& scale : {Ogre::Vector3(1e-40f, 1e15f, 1), Ogre::Vector3(1, 0, 1), Ogre::Vector3::ZERO}) {
        for (const auto& change : changes) {
            SCOPED_TRACE(::testing::Message() << change.first << " under " << scale);
            GameObject parent;
            RibbonTrailEffect trail("trail" + std::to_string(index++), "test/Trail");
            parent.addChild(&trail);
            trail.setLength(10);
            frame();
            Ogre::RibbonTrail* ogre = trail.getTrail();
            // The root is scaled only after the settling frame, so the trail begins in a usable
            // space and then loses it.
            root->setScale(scale);
            trail.translate(Ogre::Vector3(1, 0, 3));
            frame();
            change.second(trail);
            frame();
            frame();
            const Ogre::AxisAlignedBox bounds = ogre->getBoundingBox();
            // A trail that has been put away may report a null box. Otherwise both corners must be
            // finite.
            EXPECT_TRUE(bounds.isNull() || (isFinite(bounds.getMinimum()) && isFinite(bounds.getMaximum())));
            // Usable again before a frame has brought the trail's space up to date.
            root->setScale(Ogre::Vector3::UNIT_SCALE);
            trail.translate(Ogre::Vector3(1, 0, 0));
            // The change is repeated here as well, so that a restart also happens before the frame
            // that updates the space.
            change.second(trail);
            frame();
            const Ogre::Vector3 head = ogre->getChainElement(ogre->getChainIndexForNode(trail.getNode()), 0).position;
            // The head must have followed the node to its new world position within 1e-3.
            EXPECT_TRUE(head.positionEquals(trail.getWorldPosition(), 1e-3f))
                << head << " " << trail.getWorldPosition();
        }
    }
}
