/*
 * Wraps an ODE box whose unscaled side lengths stay in mSize while ODE holds them multiplied by
 * the geometry's scale. The size is checked before the box is made and handed to the base class,
 * and setSize and applyScale both rewrite ODE's lengths as mSize times the scale.
 */
#include "platform/OdeBoxGeometry.h"

#include "core/Exceptions.h"
#include "platform/OdeConvert.h"
#include "platform/OdeLibrary.h"
#include "platform/OdeObjectPool.h"

namespace tolva::ode {

namespace {

bool isValidSize(const Ogre::Vector3& size)
{
    return isWithinExtent(size) && size.x >= 0 && size.y >= 0 && size.z >= 0;
}

dGeomID createBox(const Ogre::Vector3& size)
{
    if (!isValidSize(size)) {
        throw InvalidArgumentException("Box geometry sizes must be finite, not negative and within 1e15.");
    }
    initialiseLibrary();
    // Held while ODE creates the box; the box is made without a space, and the base constructor
    // adds it to one.
    const ObjectPool::Scope pooled;
    return dCreateBox(nullptr, size.x, size.y, size.z);
}

} // namespace

BoxGeometry::BoxGeometry(const Ogre::Vector3& size, Space* space)
    : Geometry(createBox(size), space)
    , mSize(size)
{
}

Ogre::Vector3 BoxGeometry::getSize() const
{
    dVector3 lengths;
    // Read back from ODE, so the result includes the scale, unlike mSize: size (1,2,3) at scale 2
    // gives (2,4,6).
    dGeomBoxGetLengths(mId, lengths);
    return toOgre(lengths);
}

void BoxGeometry::setSize(const Ogre::Vector3& size)
{
    // The new size must also fit once the current scale is applied: size (1e10,1,1) at scale
    // (1e6,1,1) would reach 1e16.
    if (!isValidSize(size) || !isWithinExtent(size * getScale())) {
        throw InvalidArgumentException("Box geometry sizes must be finite, not negative and within 1e15.");
    }
    mSize = size;
    applyScale(getScale());
}

bool BoxGeometry::isZeroSized() const
{
    dVector3 lengths;
    dGeomBoxGetLengths(mId, lengths);
    // One flat side is enough: lengths (2,0,3) count as zero-sized.
    return lengths[0] == 0 || lengths[1] == 0 || lengths[2] == 0;
}

bool BoxGeometry::fitsScale(const Ogre::Vector3& scale) const
{
    return isWithinExtent(mSize * scale);
}

void BoxGeometry::applyScale(const Ogre::Vector3& scale)
{
    const Ogre::Vector3 lengths = mSize * scale;
    dGeomBoxSetLengths(mId, lengths.x, lengths.y, lengths.z);
}

} // namespace tolva::ode
