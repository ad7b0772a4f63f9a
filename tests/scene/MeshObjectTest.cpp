// Mesh objects: skeletal animation and its blending, objects that follow bones, bodies that move
// the mesh, materials and parameters per sub-mesh, and the timed and distance fades. The test rig
// ("TestRig.mesh") has the sub-meshes "Body" and "Head" and the bones Root at the origin, Arm at
// (2, 0, 0) and Hand one above Arm; its animations "Lift" and "Slide" move Arm (and Hand) by one
// unit per second up and along +Z.
#include "SceneFixture.h"

#include <OgreAnimationState.h>
#include <OgreBone.h>
#include <OgreEntity.h>
#include <OgreSubEntity.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "core/Exceptions.h"
#include "physics/MovableObject.h"
#include "physics/Physics.h"
#include "platform/OdeSphereGeometry.h"
#include "scene/BillboardEffect.h"
#include "scene/MeshObject.h"
#include "scene/PointLight.h"

namespace tolva::test {
namespace {

class MeshObjects : public SceneFixture {
protected:
    /// The rig in view, so that each rendered frame applies its animations to the skeleton.
    std::unique_ptr<MeshObject> rig()
    {
        // Placed at z = -20, in front of the camera, so that frames render it and update its
        // skeleton.
        auto mesh = std::make_unique<MeshObject>("rig", "TestRig.mesh");
        mesh->setPosition(Ogre::Vector3(0, 0, -20));
        return mesh;
    }

    /// Where the bone is in the mesh's space after the next frame.
    Ogre::Vector3 boneAfterFrame(MeshObject& mesh, const std::string& bone)
    {
        frame();
        // _getDerivedPosition is relative to the skeleton, so the mesh's own placement does not
        // appear: Arm reads (2, 0, 0) plus whatever the animations add.
        return mesh.getBone(bone)->_getDerivedPosition();
    }
};

// This is the colour of the "test/Red" cube when it is read at the centre of the picture.
const Rgb RED = {255, 0, 0};

bool same(const Ogre::Vector3& a, const Ogre::Vector3& b)
{
    // Components may differ by up to 1e-4 to allow for rounding in bone transforms.
    return a.positionEquals(b, 1e-4f);
}

TEST_F(MeshObjects, AnimationsBlendCumulativelyAndPerBone)
{
    auto mesh = rig();
    EXPECT_TRUE(mesh->isAnimated());
    mesh->selectAnimation("Lift", false);
    // After one second of Lift, Arm moves one unit up, from (2, 0, 0) to (2, 1, 0).
    mesh->advanceAnimation(1.0f, true);
    EXPECT_TRUE(same(boneAfterFrame(*mesh, "Arm"), Ogre::Vector3(2, 1, 0)));

    // A second selected animation adds to the first.
    mesh->selectAnimation("Slide", false);
    mesh->advanceAnimation(1.0f, true);
    EXPECT_TRUE(mesh->getAnimationState("Lift")->getEnabled());
    // Both animations are enabled, so Arm gets +1 in y from Lift and +1 in z from Slide.
    EXPECT_TRUE(same(boneAfterFrame(*mesh, "Arm"), Ogre::Vector3(2, 1, 1)));

    // A default bone weight of 0 removes Lift from every bone, leaving only Slide's z offset.
    mesh->enableAnimationPerBoneBlending("Lift", 0.0f);
    EXPECT_TRUE(same(boneAfterFrame(*mesh, "Arm"), Ogre::Vector3(2, 0, 1)));
    mesh->setAnimationBoneWeight("Lift", "Arm", 0.5f);
    // Half of Lift's one unit gives y = 0.5.
    EXPECT_TRUE(same(boneAfterFrame(*mesh, "Arm"), Ogre::Vector3(2, 0.5f, 1)));

    // Selecting with disablePrevious drops the other one.
    mesh->selectAnimation("Lift", true);
    EXPECT_FALSE(mesh->getAnimationState("Slide")->getEnabled());
    // The per-bone weight survives the reselection, so Arm keeps y = 0.5 while Slide's z goes
    // away.
    EXPECT_TRUE(same(boneAfterFrame(*mesh, "Arm"), Ogre::Vector3(2, 0.5f, 0)));

    mesh->disableAnimationPerBoneBlending("Lift");
    // Without per-bone blending Lift applies in full again.
    EXPECT_TRUE(same(boneAfterFrame(*mesh, "Arm"), Ogre::Vector3(2, 1, 0)));
}

TEST_F(MeshObjects, AnimationTimeIsSetOrAdvanced)
{
    auto mesh = rig();
    mesh->selectAnimation("Lift", false);
    // Without looping the time stops at the end of the animation, so a later advance can finish
    // it.
    mesh->setAnimationLooped(false);
    mesh->advanceAnimation(0.5f, false);
    // With false the time is set rather than added, so two calls with 0.5 leave it at 0.5; with
    // true the next call adds 0.5 to reach 1.0.
    mesh->advanceAnimation(0.5f, false);
    EXPECT_FLOAT_EQ(mesh->getAnimationState("Lift")->getTimePosition(), 0.5f);
    mesh->advanceAnimation(0.5f, true);
    EXPECT_FLOAT_EQ(mesh->getAnimationState("Lift")->getTimePosition(), 1.0f);
    EXPECT_FALSE(mesh->isAnimationFinished());
    mesh->advanceAnimation(5.0f, true);
    EXPECT_TRUE(mesh->isAnimationFinished());

    // Two enabled animations are both switched off; the selection stays.
    mesh->selectAnimation("Slide", false);
    mesh->disableAllAnimations();
    EXPECT_FALSE(mesh->getAnimationState("Lift")->getEnabled());
    EXPECT_FALSE(mesh->getAnimationState("Slide")->getEnabled());
    mLog->clear();
    // With an animation still selected this query logs nothing, unlike the warning it gives when
    // nothing is selected.
    mesh->isAnimationLooped();
    EXPECT_TRUE(mLog->getLines().empty());
}

TEST_F(MeshObjects, AnimationMisuseWarnsOrThrows)
{
    auto mesh = rig();
    MeshObject cube("cube", "Prefab_Cube");
    // The cube has no skeleton, so it renders normally in queue group 50 and is not animated.
    EXPECT_EQ(cube.getRenderType(), MeshObject::RT_NORMAL);
    EXPECT_EQ(cube.getMesh()->getRenderQueueGroup(), 50);
    EXPECT_FALSE(cube.isAnimated());

    // Nothing selected yet.
    const std::pair<std::function<void()>, std::string> warnings[] = {
        {[&] { EXPECT_TRUE(mesh->isAnimationFinished()); },
            "Warning: Attempt to set animation loop-state requested with no set animation."},
        {[&] { EXPECT_FALSE(mesh->isAnimationLooped()); },
            "Warning: Animation loop-state requested with no set animation."},
        {[&] { mesh->setAnimationLooped(true); },
            "Warning: Attempt to set animation loop-state requested with no set animation."},
        {[&] { mesh->advanceAnimation(1.0f, true); },
            "Warning: Animation-time advancement requested with no animation selected."},
    };
    for (const auto& warning : warnings) {
        mLog->clear();
        // Each misuse must log exactly one line with its given text.
        warning.first();
        EXPECT_EQ(mLog->getLines(), std::vector<std::string>{warning.second});
    }

    // Setting a bone weight before per-bone blending is enabled on the animation throws.
    EXPECT_THROW(mesh->setAnimationBoneWeight("Lift", "Arm", 1.0f), IllegalStateException);
    mesh->enableAnimationPerBoneBlending("Lift", 1.0f);
    // Once blending is enabled, an unknown bone throws a different exception type.
    EXPECT_THROW(mesh->setAnimationBoneWeight("Lift", "Elbow", 1.0f), NotFoundException);
    EXPECT_THROW(mesh->getAnimationState("Jump"), InvalidArgumentException);
    // The cube has no animations or bones, so every one of these lookups throws.
    EXPECT_THROW(cube.getAnimationState("Lift"), InvalidArgumentException);
    EXPECT_THROW(cube.enableAnimationPerBoneBlending("Lift", 1.0f), NotFoundException);
    EXPECT_THROW(cube.getBone("Arm"), NotFoundException);

    // An unknown name leaves nothing selected.
    mesh->selectAnimation("Lift", false);
    EXPECT_THROW(mesh->selectAnimation("Jump", false), InvalidArgumentException);
    mLog->clear();
    mesh->advanceAnimation(1.0f, true);
    // Exactly one warning appears, so the failed selection really left nothing selected.
    EXPECT_EQ(mLog->getLines().size(), 1u);
}

TEST_F(MeshObjects, AttachedObjectsFollowTheirBone)
{
    auto mesh = rig();
    GameObject follower;
    mesh->addChild(&follower);
    mesh->attachObjectToBone("Arm", &follower, Ogre::Vector3(0, 1, 0));
    // The offset (0, 1, 0) is added to Arm at (2, 0, 0), giving (2, 1, 0).
    EXPECT_TRUE(same(follower.getPosition(), Ogre::Vector3(2, 1, 0)));
    // Attaching a null object throws instead of being ignored.
    EXPECT_THROW(mesh->attachObjectToBone("Arm", nullptr), InvalidArgumentException);

    mesh->selectAnimation("Lift", false);
    mesh->advanceAnimation(1.0f, true);
    frame();
    // Lift raises Arm to (2, 1, 0), and the offset brings the follower to (2, 2, 0).
    EXPECT_TRUE(same(follower.getPosition(), Ogre::Vector3(2, 2, 0)));

    // A second bone takes the object over, with one warning.
    mLog->clear();
    // Hand sits one unit above Arm and takes no offset here.
    mesh->attachObjectToBone("Hand", &follower);
    EXPECT_EQ(mLog->count("Warning: Request to attch object already attached to a bone. Removing."), 1);
    EXPECT_EQ(mesh->getSkeletonAttachments().size(), 1u);
    // The old bone's listener is cleared, so Arm no longer moves the follower.
    EXPECT_EQ(mesh->getBone("Arm")->getListener(), nullptr);
    mesh->advanceAnimation(0.5f, true);
    frame();
    // Another 0.5 s takes Lift to 1.5, which puts Hand at (2, 2.5, 0).
    EXPECT_TRUE(same(follower.getPosition(), Ogre::Vector3(2, 2.5f, 0)));

    mesh->detachObjectFromBone(&follower);
    mLog->clear();
    mesh->detachObjectFromBone(&follower);
    EXPECT_TRUE(mLog->contains("Warning: Attempt to detach object from bone that is not attached."));
    mesh->advanceAnimation(0.25f, true);
    frame();
    // Once detached, the follower stays where the last frame left it.
    EXPECT_TRUE(same(follower.getPosition(), Ogre::Vector3(2, 2.5f, 0)));
}

TEST_F(MeshObjects, ObjectsOnBonesFollowTheAnimationWhileTheMeshIsNotDrawn)
{
    // A red cube, drawn itself, hangs on Hand of a rig that is not drawn; placed so that the
    // lifted Hand puts the cube in the middle of the picture when the rig is in front.
    const struct {
        const char* name;
        Ogre::Vector3 place;
        bool hidden;
        bool shadows;
    } cases[] = {
        {"hidden", Ogre::Vector3(-2, -2, -20), true, false},
        {"hidden, with stencil shadows", Ogre::Vector3(-2, -2, -20), true, true},
        {"behind the camera", Ogre::Vector3(-2, -2, 20), false, false},
        {"behind the camera, with stencil shadows", Ogre::Vector3(-2, -2, 20), false, true},
    };
    // The light gives the stencil-shadow cases something to cast shadows from.
    PointLight lamp("lamp");
    lamp.setPosition(Ogre::Vector3(0, 30, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        graphics().setShadowsEnable(c.shadows);
        auto mesh = rig();
        mesh->setPosition(c.place);
        mesh->setVisible(!c.hidden);
        MeshObject cube("torch", "Prefab_Cube");
        cube.setMaterialName("test/Red");
        // Scaled down, the cube covers only the centre of the picture.
        cube.setScale(Ogre::Vector3(0.005f, 0.005f, 0.005f));
        mesh->addChild(&cube);
        mesh->attachObjectToBone("Hand", &cube);
        mesh->selectAnimation("Lift", false);
        for (float time : {0.5f, 1.0f}) {
            mesh->advanceAnimation(time, false);
            frame();
            // Setting the time to 0.5 and then 1.0 puts the cube on Hand at (2, 1 + time, 0) in
            // the rig's space, whether or not the rig is drawn.
            EXPECT_TRUE(same(cube.getPosition(), Ogre::Vector3(2, 1 + time, 0))) << cube.getPosition();
        }
        // From a rig at (-2, -2, -20), Hand at (2, 2, 0) places the cube at (0, 0, -20), the
        // middle of the picture; a rig behind the camera has nothing in view.
        if (c.place.z < 0) {
            EXPECT_TRUE(near(centre(), RED));
        }
    }
}

TEST_F(MeshObjects, AFollowBeyondTheWorldBoundsIsRefusedAtTheAttachOrSkippedInTheFrame)
{
    // Scaled by 7e14 along y, the rig's space puts Hand (2, 1, 0) at 7e14 and one unit higher
    // beyond 1e15: where the offset puts it, or where "Lift" carries it.
    const struct {
        const char* name;
        Ogre::Vector3 offset;
        bool attachRefused;
        Ogre::Vector3 stays;
        int warnings;
    } cases[] = {
        {"an attach beyond the bound", Ogre::Vector3(0, 1, 0), true, Ogre::Vector3::ZERO, 0},
        {"an animation that carries the follower beyond it", Ogre::Vector3::ZERO, false, Ogre::Vector3(2, 1, 0), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = rig();
        mesh->setScale(Ogre::Vector3(1, 7e14f, 1));
        GameObject follower;
        mesh->addChild(&follower);
        mesh->selectAnimation("Lift", false);
        // One frame before the attach puts the skeleton at its animated start, so the attach sees
        // Hand's real place.
        frame();
        mLog->clear();
        if (c.attachRefused) {
            EXPECT_THROW(mesh->attachObjectToBone("Hand", &follower, c.offset), InvalidArgumentException);
        } else {
            mesh->attachObjectToBone("Hand", &follower, c.offset);
        }
        // The list of attachments is empty exactly when the attach was refused.
        EXPECT_EQ(c.attachRefused, mesh->getSkeletonAttachments().empty());
        for (int i = 0; i < 4; ++i) {
            mesh->advanceAnimation(0.5f, true);
            EXPECT_NO_THROW(frame());
        }
        // A refused follower never moves from ZERO, and an accepted one stays at (2, 1, 0), where
        // the attach put it, because every frame that would carry it beyond the bound is skipped.
        EXPECT_TRUE(same(follower.getPosition(), c.stays)) << follower.getPosition();
        const std::vector<std::string> lines = mLog->getLines();
        // A line counts as a warning only when it starts with "Warning:"; four frames all beyond
        // the bound still give just one.
        EXPECT_EQ(c.warnings, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("Warning:", 0) == 0;
        }));
    }
}

TEST_F(MeshObjects, ObjectDestroyedOnABoneIsForgotten)
{
    auto mesh = rig();
    mesh->selectAnimation("Lift", false);
    auto follower = std::make_unique<GameObject>();
    mesh->attachObjectToBone("Hand", follower.get());
    follower.reset();
    // Destroying the follower removes its attachment and clears Hand's listener.
    EXPECT_TRUE(mesh->getSkeletonAttachments().empty());
    EXPECT_EQ(mesh->getBone("Hand")->getListener(), nullptr);
    // The animated bone is updated again: nothing may reach the destroyed object.
    mesh->advanceAnimation(1.0f, true);
    frame();
}

TEST_F(MeshObjects, MeshDestroyedWhileObjectsHangOnItLeavesThemUsable)
{
    auto mesh = rig();
    GameObject follower;
    mesh->attachObjectToBone("Hand", &follower);
    BillboardEffect glow("glow", "test/Dot");
    mesh->attachEffect(&glow);
    GameObject child;
    mesh->addChild(&child);

    mesh.reset();
    // With the mesh gone, the effect's billboards go back on its own node and it loses its host,
    // and the child becomes a root.
    EXPECT_EQ(glow.getBillboardSet()->getParentSceneNode(), glow.getNode());
    EXPECT_EQ(glow.getHost(), nullptr);
    EXPECT_TRUE(child.isRoot());
    follower.setPosition(Ogre::Vector3(1, 2, 3));
    glow.setPosition(Ogre::Vector3(0, 0, -10));
    // Moving the leftover objects and then rendering must still work after their mesh is gone.
    frame();
}

TEST_F(MeshObjects, MaterialsAndParametersPerSubMesh)
{
    auto mesh = rig();
    mesh->setMaterialName("test/Red", "Head");
    // Sub-entity 1 is Head and 0 is Body, so only Head changes.
    EXPECT_EQ(mesh->getMesh()->getSubEntity(1)->getMaterialName(), "test/Red");
    EXPECT_EQ(mesh->getMesh()->getSubEntity(0)->getMaterialName(), "test/RigBody");
    mLog->clear();
    mesh->setMaterialName("test/Red", "Tail");
    EXPECT_TRUE(mLog->contains("Warning: Attempt to set material on empty mesh or invalid submesh."));

    mesh->setVisible(false, "Head");
    EXPECT_FALSE(mesh->isVisible("Head"));
    EXPECT_TRUE(mesh->isVisible("Body"));
    // An unknown sub-mesh makes the visibility query throw, where the material setter only warns.
    EXPECT_THROW(mesh->isVisible("Tail"), NotFoundException);

    mesh->setCustomParameter(3, 1, 2, 3, 4, 1);
    // The last argument selects the sub-mesh: 1 exists on the rig, but 2 does not.
    EXPECT_EQ(mesh->getCustomParameter(3, 1), Ogre::Vector4(1, 2, 3, 4));
    mLog->clear();
    mesh->setCustomParameter(3, 5, 6, 7, 8, 2);
    // A sub-mesh that does not exist reads as ZERO, and both the set and the get log a warning.
    EXPECT_EQ(mesh->getCustomParameter(3, 2), Ogre::Vector4::ZERO);
    EXPECT_EQ(mLog->getLines(),
        (std::vector<std::string>{"Warning: Attempt to set a custom parameter for non-existent mesh.",
            "Warning: Attempt to retrieve custom parameter for non-existent mesh."}));
}

class MeshBodies : public MeshObjects {
protected:
    void SetUp() override
    {
        // The flag must be set before the base SetUp, which creates the engine.
        mWithPhysics = true;
        MeshObjects::SetUp();
    }
};

TEST_F(MeshBodies, MovableBodyTakesThePositionFixedOneLeavesItToTheNode)
{
    Physics* physics = mEngine->getPhysics();
    MeshObject mesh("ball", "Prefab_Sphere");
    MovableObject body(physics->createSphereGeometry(1.0f));
    SinglePhysical fixed(physics->createSphereGeometry(1.0f));

    // false means no earlier body was replaced.
    EXPECT_FALSE(mesh.addChildAsBody(&body));
    mesh.setPosition(Ogre::Vector3(5, 0, 0));
    // A movable body follows the mesh's position.
    EXPECT_TRUE(same(body.getPosition(), Ogre::Vector3(5, 0, 0)));

    // Replacing the body reports the replacement and gives the setters back to the node.
    EXPECT_TRUE(mesh.addChildAsBody(&fixed));
    // The replaced body is detached from the mesh.
    EXPECT_EQ(body.getParent(), nullptr);
    mesh.setPosition(Ogre::Vector3(0, 7, 0));
    // A fixed body leaves the setters to the node, so the position reads back as it was set.
    EXPECT_TRUE(same(mesh.getPosition(), Ogre::Vector3(0, 7, 0)));

    EXPECT_TRUE(mesh.removeChild(&fixed));
    // After removeChild no body is attached, and a new one can be added.
    EXPECT_FALSE(mesh.isBodyAttached());
    mesh.addChildAsBody(&body);
    EXPECT_TRUE(mesh.isBodyAttached());
}

TEST_F(MeshObjects, TimedFadeMovesTheFadeMaterialsAlpha)
{
    MeshObject mesh("crate1", "Prefab_Cube");
    mesh.setMaterialName("test/White");
    // Disabled: nothing happens.
    mesh.fade(2.0f, 1.0f, 0.0f);
    mesh.setAlpha(0.3f);
    EXPECT_FALSE(mesh.isFadeRunning());
    EXPECT_FLOAT_EQ(alphaOf(graphics().getMaterial("test/White")), 1.0f);

    mesh.setFadeEnabled(true);
    const Ogre::MaterialPtr material = mesh.getFadeMaterial();
    ASSERT_TRUE(material);
    // The copy is named after the object and its material, with "_fade" added.
    EXPECT_EQ(material->getName(), "crate1_test/White_fade");
    EXPECT_EQ(mesh.getMesh()->getSubEntity(0)->getMaterial(), material);

    struct Case {
        float duration, from, to;
        float alphaAtOnce;
        bool running;
    };
    // No time, negative time, or no end at all: at the target at once.
    const float inf = std::numeric_limits<float>::infinity();
    // A duration of zero, negative or infinite jumps to the target at once, and a fade whose start
    // and target are equal does not run.
    const Case cases[] = {{2, 1, 0, 1, true}, {2, 0.5f, 0.5f, 0.5f, false}, {0, 1, 0.25f, 0.25f, false},
        {-1, 1, 0.75f, 0.75f, false}, {inf, 1, 0, 0, false}, {-0.0f, 1, 0.5f, 0.5f, false}};
    for (const Case& c : cases) {
        mesh.fade(c.duration, c.from, c.to);
        EXPECT_FLOAT_EQ(alphaOf(material), c.alphaAtOnce) << c.duration;
        EXPECT_EQ(mesh.isFadeRunning(), c.running) << c.duration;
        frame(0.5f);
        // Half a second of frame after each case must not produce a NaN alpha.
        EXPECT_FALSE(std::isnan(alphaOf(material))) << c.duration;
    }

    mesh.fade(2.0f, 1.0f, 0.0f);
    frame(1.0f);
    // Halfway through a two-second fade from 1 to 0 the alpha is 0.5.
    EXPECT_FLOAT_EQ(alphaOf(material), 0.5f);
    mesh.setAlpha(0.9f);
    // setAlpha applies at once, even while a fade is running.
    EXPECT_FLOAT_EQ(alphaOf(material), 0.9f);
    frame(-3.0f);
    // A step of -3 only takes the fade back to its start value of 1.0, and the next 2.5 s exceed
    // the two-second duration, ending it at 0.
    EXPECT_FLOAT_EQ(alphaOf(material), 1.0f);
    frame(2.5f);
    EXPECT_FLOAT_EQ(alphaOf(material), 0.0f);
    EXPECT_FALSE(mesh.isFadeRunning());
}

TEST_F(MeshObjects, FadeMaterialIsMadeOnceAndBlendsOnlyOpaquePasses)
{
    auto mesh = std::make_unique<MeshObject>("crate1", "Prefab_Cube");
    mesh->setMaterialName("test/White");
    mesh->setFadeEnabled(true);
    mesh->setFadeEnabled(true);
    const Ogre::MaterialPtr made = mesh->getFadeMaterial();
    const Ogre::Pass* pass = made->getTechnique(0)->getPass(0);
    // The opaque pass gets alpha blending and stops writing depth.
    EXPECT_EQ(pass->getDestBlendFactor(), Ogre::SBF_ONE_MINUS_SOURCE_ALPHA);
    EXPECT_FALSE(pass->getDepthWriteEnabled());

    mesh->setFadeEnabled(false);
    // Disabling the fade puts the original material back.
    EXPECT_EQ(mesh->getMesh()->getSubEntity(0)->getMaterialName(), "test/White");
    mesh->setFadeEnabled(true);
    // Re-enabling reuses the same copy instead of making another one.
    EXPECT_EQ(mesh->getFadeMaterial(), made);

    // A new material of the first sub-mesh while fading: its own copy, blending kept.
    mesh->setMaterialName("test/Glass");
    const Ogre::Pass* glass = mesh->getFadeMaterial()->getTechnique(0)->getPass(0);
    EXPECT_EQ(mesh->getFadeMaterial()->getName(), "crate1_test/Glass_fade");
    // The glass pass already blends, so its copy keeps its own destination factor of ONE.
    EXPECT_EQ(glass->getDestBlendFactor(), Ogre::SBF_ONE);
    EXPECT_FALSE(glass->getDepthWriteEnabled());

    // A later object of the same names takes the registered copy.
    mesh.reset();
    MeshObject again("crate1", "Prefab_Cube");
    again.setMaterialName("test/White");
    again.setFadeEnabled(true);
    // The copy is found again by its name, so a later object gets the same material.
    EXPECT_EQ(again.getFadeMaterial(), made);
}

TEST_F(MeshObjects, DistanceFadeAlphaFollowsTheDistance)
{
    MeshObject mesh("far", "Prefab_Cube");
    struct Case {
        float start, finish, distance, alpha;
    };
    // Equal distances give a hard edge, never a division by zero.
    const Case cases[] = {{500, 550, 400, 1}, {500, 550, 525, 0.5f}, {500, 550, 600, 0}, {500, 500, 499, 1},
        {500, 500, 500, 1}, {500, 500, 501, 0}};
    for (const Case& c : cases) {
        mesh.setFadeStartDistance(c.start);
        mesh.setFadeFinishDistance(c.finish);
        // Between 500 and 550 the alpha falls linearly: at 525 it is (550 - 525) / 50 = 0.5; with
        // both at 500, 500 still gives 1 and 501 gives 0.
        EXPECT_FLOAT_EQ(mesh.getDistanceFadeAlpha(Ogre::Vector3(0, 0, c.distance)), c.alpha)
            << c.start << " " << c.finish << " " << c.distance;
    }
}

} // namespace
} // namespace tolva::test
