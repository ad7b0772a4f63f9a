/*
 * Wraps an ODE sphere whose radius is the stored unscaled mRadius times the largest scale
 * component. The constructor and setRadius throw InvalidArgumentException for a negative,
 * non-finite or out-of-extent radius. Creation runs inside an ObjectPool scope, so the sphere's
 * memory comes from the pool.
 */
#include "platform/OdeSphereGeometry.h"

#include "core/Exceptions.h"
#include "platform/OdeConvert.h"
#include "platform/OdeLibrary.h"
#include "platform/OdeObjectPool.h"

#include <algorithm>
#include <cmath>

namespace tolva::ode {

namespace {

dGeomID createSphere(float radius)
{
    // Written as !(radius >= 0) so that NaN, which fails every comparison, is refused too.
    if (!(radius >= 0) || !isWithinExtent(radius)) {
        throw InvalidArgumentException("Sphere geometry radius must be finite, not negative and within 1e15.");
    }
    initialiseLibrary();
    const ObjectPool::Scope pooled;
    return dCreateSphere(nullptr, radius);
}

} // namespace

SphereGeometry::SphereGeometry(float radius, Space* space)
    : Geometry(createSphere(radius), space)
    , mRadius(radius)
{
}

float SphereGeometry::getRadius() const
{
    return float(dGeomSphereGetRadius(mId));
}

void SphereGeometry::setRadius(float radius)
{
    if (!(radius >= 0) || !isWithinExtent(radius)
        || !isWithinExtent(double(radius) * std::max({getScale().x, getScale().y, getScale().z}))) {
        throw InvalidArgumentException("Sphere geometry radius must be finite, not negative and within 1e15.");
    }
    mRadius = radius;
    applyScale(getScale());
}

bool SphereGeometry::isZeroSized() const
{
    return dGeomSphereGetRadius(mId) == 0;
}

bool SphereGeometry::fitsScale(const Ogre::Vector3& scale) const
{
    return isWithinExtent(double(mRadius) * std::max({scale.x, scale.y, scale.z}));
}

// For example, mRadius 2 with scale (1, 3, 0.5) gives ODE a radius of 6.
void SphereGeometry::applyScale(const Ogre::Vector3& scale)
{
    dGeomSphereSetRadius(mId, mRadius * std::max({scale.x, scale.y, scale.z}));
}

} // namespace tolva::ode
