/*
 * Runs one frame of the game's rendering and handles the rendering engine's frame, render queue
 * and queued-renderable callbacks. frame updates the render paths, poses the skeletons that carry
 * bone attachments, renders, and stops the engine once the window is closed. frameStarted stores
 * the camera's world position, which applyDistanceFade then reads for every queued mesh. The queue
 * callbacks switch stencil testing on around two queue groups: the writer group clears the stencil
 * and writes 1, the stencilled group draws only where it finds 1, and testing is switched off
 * after each.
 */
#include "scene/Graphics.h"

#include <OgreCamera.h>
#include <OgreRenderSystem.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include "core/Engine.h"
#include "scene/MaterialAlpha.h"
#include "scene/MeshObject.h"
#include "scene/RenderPathManager.h"

namespace tolva {

namespace {

/// Render queue groups that the mesh render types use for stencil writers and stencilled meshes.
const Ogre::uint8 STENCIL_WRITER_GROUP = 10;
// These values must equal MeshObject's RT_STENCIL and RT_STENCILLED_CLIPPED, which set the
// entity's queue group; they are written out here, not taken from the enum.
const Ogre::uint8 STENCILLED_GROUP = 30;

/// A stencil test against the reference value 1, with the given comparison and pass operation.
Ogre::StencilState stencilOne(Ogre::CompareFunction compareOp, Ogre::StencilOperation passOp)
{
    // Full masks compare and write every stencil bit; a failed stencil or depth test leaves the
    // stencil as it was.
    Ogre::StencilState state;
    state.enabled = true;
    state.compareOp = compareOp;
    state.referenceValue = 1;
    state.compareMask = 0xFFFFFFFF;
    state.writeMask = 0xFFFFFFFF;
    state.stencilFailOp = Ogre::SOP_KEEP;
    state.depthFailOp = Ogre::SOP_KEEP;
    state.depthStencilPassOp = passOp;
    state.twoSidedOperation = false;
    return state;
}

} // namespace

void Graphics::frame(float seconds)
{
    mRenderPathManager->frame(seconds);
    // Done before rendering, so objects that follow bones are drawn at this frame's pose.
    MeshObject::updateBoneAttachments();
    // One render per frame: renderOneFrame already updates and swaps the window.
    mRoot->renderOneFrame();
    if (mWindow->isClosed()) {
        // Checked after the render, so the last frame is still drawn.
        Engine::getInstance()->stop(false);
    }
}

void Graphics::updateNodes()
{
    // Brings every node's world transform up to date now, without waiting for the next render.
    mSceneManager->getRootSceneNode()->_update(true, false);
}

bool Graphics::frameStarted(const Ogre::FrameEvent&)
{
    mCameraPosition = mCamera->getDerivedPosition();
    return true;
}

bool Graphics::frameEnded(const Ogre::FrameEvent&)
{
    return true;
}

void Graphics::renderQueueStarted(Ogre::uint8 queueGroupId, const Ogre::String&, bool&)
{
    Ogre::RenderSystem* system = mRoot->getRenderSystem();
    if (queueGroupId == STENCIL_WRITER_GROUP) {
        // The stencil is cleared to 0 first, so a mask left from an earlier frame cannot let
        // stencilled meshes show.
        system->clearFrameBuffer(Ogre::FBT_STENCIL, Ogre::ColourValue::Black, 1.0f, 0);
        // Every writer fragment that passes the depth test stores the reference value 1.
        system->setStencilState(stencilOne(Ogre::CMPF_ALWAYS_PASS, Ogre::SOP_REPLACE));
    } else if (queueGroupId == STENCILLED_GROUP) {
        system->setStencilState(stencilOne(Ogre::CMPF_EQUAL, Ogre::SOP_KEEP));
    }
}

void Graphics::renderQueueEnded(Ogre::uint8 queueGroupId, const Ogre::String&, bool&)
{
    if (queueGroupId == STENCIL_WRITER_GROUP || queueGroupId == STENCILLED_GROUP) {
        // Without this, groups drawn later would still be stencil-tested.
        mRoot->getRenderSystem()->setStencilCheckEnabled(false);
    }
}

bool Graphics::renderableQueued(
    Ogre::Renderable* renderable, Ogre::uint8, Ogre::ushort, Ogre::Technique** technique, Ogre::RenderQueue*)
{
    // Returning true keeps every renderable in the queue.
    applyDistanceFade(renderable, *technique);
    return true;
}

void Graphics::applyDistanceFade(const Ogre::Renderable* renderable, Ogre::Technique* technique) const
{
    // Runs for every queued renderable: nothing here may allocate or ask the camera.
    const MeshObject* const* found
        = Ogre::any_cast<const MeshObject*>(&renderable->getUserObjectBindings().getUserAny());
    if (!found || !technique) {
        return;
    }
    const MeshObject* mesh = *found;
    if (!mesh->isFadeEnabled() || !mesh->isDistanceFadeRunning()) {
        return;
    }
    setTechniqueAlpha(*technique, mesh->getDistanceFadeAlpha(mCameraPosition));
}

} // namespace tolva
