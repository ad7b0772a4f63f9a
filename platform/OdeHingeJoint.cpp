/*
 * Wraps an ODE hinge joint in the given world. The anchor and axis are checked by requirePlaceable
 * and requireDirection before they reach ODE, and the getters read the values back from ODE rather
 * than keeping copies.
 */
#include "platform/OdeHingeJoint.h"

#include "platform/OdeConvert.h"
#include "platform/OdeLibrary.h"
#include "platform/OdeObjectPool.h"

namespace tolva::ode {

namespace {

dJointID createHinge(World* world)
{
    initialiseLibrary();
    const ObjectPool::Scope pooled;
    // A null joint group makes the joint stand alone, not in any ODE joint group.
    return dJointCreateHinge(world->getWorldID(), nullptr);
}

} // namespace

HingeJoint::HingeJoint(World* world)
    : Joint(world, createHinge(world))
{
}

void HingeJoint::setAnchor(const Ogre::Vector3& anchor)
{
    requirePlaceable(anchor, "A hinge anchor");
    dJointSetHingeAnchor(mId, anchor.x, anchor.y, anchor.z);
}

Ogre::Vector3 HingeJoint::getAnchor() const
{
    dVector3 anchor;
    dJointGetHingeAnchor(mId, anchor);
    return toOgre(anchor);
}

void HingeJoint::setAxis(const Ogre::Vector3& axis)
{
    requireDirection(axis, "A hinge axis");
    dJointSetHingeAxis(mId, axis.x, axis.y, axis.z);
}

Ogre::Vector3 HingeJoint::getAxis() const
{
    dVector3 axis;
    dJointGetHingeAxis(mId, axis);
    return toOgre(axis);
}

float HingeJoint::getAngle() const
{
    // ODE's angle is a dReal and is narrowed to float here.
    return float(dJointGetHingeAngle(mId));
}

} // namespace tolva::ode
