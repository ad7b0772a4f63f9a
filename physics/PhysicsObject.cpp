/*
 * Hangs a physical object's geometries on this object's scene node and takes them off again, and
 * tracks whether that object is owned or only borrowed. carry records the object and attaches each
 * geometry; release detaches them, deletes an owned object and clears all state. Both setBase
 * overloads run release and then carry, except when the object or geometry asked for is already
 * carried. getBase hides a borrowed object once its lifetime handle has expired.
 */
#include "physics/PhysicsObject.h"

#include "physics/CarriedObjects.h"
#include "physics/PhysicalBase.h"
#include "physics/SinglePhysical.h"
#include "platform/OdeGeometry.h"

#include <OgreSceneNode.h>

namespace tolva {

PhysicsObject::PhysicsObject() = default;

PhysicsObject::PhysicsObject(ode::Geometry* geometry)
{
    setBase(geometry);
}

PhysicsObject::PhysicsObject(PhysicalBase* base)
{
    setBase(base);
}

PhysicsObject::PhysicsObject(Ogre::SceneNode* node, PhysicalBase* base)
    : GameObject(node)
{
    setBase(base);
}

PhysicsObject::~PhysicsObject()
{
    release();
}

PhysicalBase* PhysicsObject::getBase() const
{
    // An owned object is returned while held; a borrowed one only while the weak handle taken from
    // its lifetime still points to something, so a destroyed borrowed object reads as null.
    return mOwned || !mBorrowed.expired() ? mBase : nullptr;
}

bool PhysicsObject::ownPartsFitAt(const WorldPose& pose) const
{
    const PhysicalBase* base = getBase();
    // Carrying nothing counts as fitting anywhere.
    return !base || base->_fitsOnSceneNode(pose.position, pose.orientation, pose.scale);
}

void PhysicsObject::release()
{
    // Reached only when nothing is reachable; mOwned is already false here, because carry never
    // sets it without a non-null mBase.
    if (!getBase()) {
        mBase = nullptr;
        mBorrowed.reset();
        return;
    }
    for (unsigned int i = 0; i < mBase->getGeometryCount(); ++i) {
        GameObject::detachFromNode(mNode, mBase->getGeometry(i));
    }
    // The owned object leaves CarriedObjects before it is deleted, undoing the add made in carry.
    if (mOwned) {
        CarriedObjects::remove(mBase);
        delete mBase;
    }
    mBase = nullptr;
    mBorrowed.reset();
    mOwned = false;
}

void PhysicsObject::carry(PhysicalBase* base, bool owned)
{
    mBase = base;
    // Null is never marked owned, so release can use mBase whenever mOwned is set.
    mOwned = owned && base;
    if (!mBase) {
        return;
    }
    if (mOwned) {
        CarriedObjects::add(mBase, this);
    } else {
        mBorrowed = mBase->getLifetime();
    }
    for (unsigned int i = 0; i < mBase->getGeometryCount(); ++i) {
        GameObject::attachToNode(mNode, mBase->getGeometry(i));
    }
}

void PhysicsObject::setBase(PhysicalBase* base)
{
    // Releasing the object already carried would delete it before carrying it again.
    if (base && base == getBase()) {
        return;
    }
    release();
    carry(base, false);
}

void PhysicsObject::setBase(ode::Geometry* geometry)
{
    if (!geometry) {
        setBase(static_cast<PhysicalBase*>(nullptr));
        return;
    }
    // The geometry of the object already carried: releasing that object would delete the
    // geometry before it is wrapped again.
    if (mOwned && mBase && mBase->getGeometryCount() > 0 && mBase->getGeometry(0) == geometry) {
        return;
    }
    release();
    carry(new SinglePhysical(geometry), true);
}

} // namespace tolva
