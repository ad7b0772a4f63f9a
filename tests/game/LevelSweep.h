// The shipped level played without drawing at a fixed frame, for the sweeps over its floor: the
// sphere put at rest anywhere with the camera behind it, keys pressed, the line of sight from the
// camera to the sphere through the level's solid pieces, and the few pictures drawn to check it.
// The sanitized build sweeps a fixed share of the places.
#pragma once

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

using Ogre::Vector3;

const float FrameSeconds = 0.02f;
/// Where the game starts the sphere, and the camera's offset from it there.
const Vector3 Start(0, 1, 8);
const Vector3 StartOffset(0, 3, 8);
/// The floor's top and its outer edge; the rim's top.
const float FloorTop = 0.0f;
const float FloorEdge = 20.0f;
const float RimTop = 1.5f;
/// The windmill's post (its axis), in a collision category of its own that the camera does not
/// meet; how far from the axis the blades reach, with the sphere's radius.
const Vector3 Windmill(-12, 0, -11);
const unsigned int PostCategory = PhysicalBase::COLL_CUSTOM1;
const float BladesReach = 2.6f + 1.0f;
/// The play sphere's radius, and where across it the line of sight is also drawn.
const float SphereRadius = 1.0f;
const float SphereSides = 0.8f;
/// The player's picture lies between the goal line and the key line of the level's display.
const int DisplayBand = 38;

#if defined(__SANITIZE_ADDRESS__)
const int PlaceStride = 3;
#else
const int PlaceStride = 1;
#endif

inline int framesOf(double seconds)
{
    return static_cast<int>(seconds / FrameSeconds + 0.5);
}

inline std::string keyNames(const std::vector<OIS::KeyCode>& keys)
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

    /// The level's solid pieces that the player sees: what the physics lets the sphere meet, other
    /// than the sphere, the triggers and the rim's unseen wall. The post is left out while the
    /// level leaves the windmill out of the picture.
    std::vector<dGeomID> solidPieces()
    {
        const bool windmillShown
            = mEngine->getGraphics()->getSceneManager()->getEntity("Level Windmill")->isVisible();
        std::vector<dGeomID> pieces;
        dSpaceID space = physics().getDefaultSpace()->getSpaceID();
        for (int i = 0, count = dSpaceGetNumGeoms(space); i < count; ++i) {
            dGeomID geometry = dSpaceGetGeom(space, i);
            const unsigned long category = dGeomGetCategoryBits(geometry);
            if (!dGeomIsSpace(geometry) && dGeomIsEnabled(geometry)
                && ((category & PhysicalBase::COLL_FIXED) || ((category & PostCategory) && windmillShown))
                && (dGeomGetCollideBits(geometry) & PhysicalBase::COLL_SPHERE)) {
                pieces.push_back(geometry);
            }
        }
        return pieces;
    }

    /// Half the width of the windmill's post, as the physics has it.
    float postHalfWidth()
    {
        dSpaceID space = physics().getDefaultSpace()->getSpaceID();
        for (int i = 0, count = dSpaceGetNumGeoms(space); i < count; ++i) {
            dGeomID geometry = dSpaceGetGeom(space, i);
            if (!dGeomIsSpace(geometry) && dGeomGetClass(geometry) == dBoxClass
                && (dGeomGetCategoryBits(geometry) & PostCategory)) {
                dVector3 lengths;
                dGeomBoxGetLengths(geometry, lengths);
                return static_cast<float>(std::max(lengths[0], lengths[2]) / 2);
            }
        }
        ADD_FAILURE() << "no post";
        return 0.0f;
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

    /// The line of sight reaches the sphere's centre, or both its sides: a piece thinner than the
    /// sphere may stand before its middle, and the player sees it on either side.
    bool sphereInSight()
    {
        const Vector3 eye = camera().getPosition();
        const Vector3 centre = sphere().getPosition();
        if (lineOfSight(eye, centre)) {
            return true;
        }
        const Vector3 across
            = (centre - eye).crossProduct(Vector3::UNIT_Y).normalisedCopy() * (SphereRadius * SphereSides);
        return lineOfSight(eye, centre + across) && lineOfSight(eye, centre - across);
    }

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
        const float postReach = postHalfWidth() + SphereRadius;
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
                if (windmill.empty() && (fromPost < postReach - 0.1f || (fromPost < BladesReach && at.y + 1.0f > bladesTips))) {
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

} // namespace tolva::test
