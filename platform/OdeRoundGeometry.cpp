/*
 * Builds capsule- or cylinder-like ODE geometries through the ODE calls named in a Shape, and
 * checks radius and length before ODE sees them. Creation runs inside an ObjectPool scope, so the
 * object's memory comes from the pool. The unscaled sizes stay in mRadius and mLength, and
 * applyScale derives from them what ODE holds. A length between 0 and shortestLength is raised to
 * shortestLength before it reaches ODE, so getLength answers from mLength, not from ODE.
 */
#include "platform/OdeRoundGeometry.h"

#include "core/Exceptions.h"
#include "platform/OdeConvert.h"
#include "platform/OdeLibrary.h"
#include "platform/OdeObjectPool.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace tolva::ode {

namespace {

bool isValid(float radius, float length)
{
    // A NaN fails both comparisons with 0, so it is refused here too.
    return radius >= 0 && length >= 0 && isWithinExtent(radius) && isWithinExtent(length);
}

// The geometry is made outside any space; the Geometry base constructor is then handed the id
// together with the space.
dGeomID create(const RoundGeometry::Shape& shape, dReal odeLength, float radius, float length)
{
    if (!isValid(radius, length)) {
        std::string name = shape.name;
        // Capitalises the message's first letter; for example, capsule becomes Capsule.
        name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
        throw InvalidArgumentException(
            name + " geometry radius and length must be finite, not negative and within 1e15.");
    }
    initialiseLibrary();
    const ObjectPool::Scope pooled;
    return shape.create(nullptr, radius, odeLength);
}

} // namespace

RoundGeometry::RoundGeometry(const Shape& shape, float radius, float length, Space* space)
    : Geometry(create(shape, odeLength(shape, length), radius, length), space)
    , mShape(shape)
    , mRadius(radius)
    , mLength(length)
{
}

dReal RoundGeometry::odeLength(const Shape& shape, double length)
{
    // Shorter than the shape's shortest, a shape is as flat as ODE can tell: handed over at the
    // shortest, it still collides as the disc it is. Only exactly 0 makes a cylinder zero-sized.
    return length > 0 && length < shape.shortestLength ? shape.shortestLength : length;
}

bool RoundGeometry::isZeroSized() const
{
    dReal radius, length;
    mShape.getParams(mId, &radius, &length);
    return radius == 0 || (mShape.zeroSizedWhenFlat && length == 0);
}

float RoundGeometry::getRadius() const
{
    dReal radius, length;
    mShape.getParams(mId, &radius, &length);
    return float(radius);
}

float RoundGeometry::getLength() const
{
    // As asked for, also where ODE was handed a flat shape.
    return mLength * getScale().z;
}

void RoundGeometry::setDefinition(float radius, float length)
{
    const Ogre::Vector3 scale = getScale();
    // Also checks the scaled sizes, so a new definition under the current scale cannot give ODE an
    // out-of-range size.
    if (!isValid(radius, length) || !isWithinExtent(double(radius) * std::max(scale.x, scale.y))
        || !isWithinExtent(double(length) * scale.z)) {
        std::string shape = mShape.name;
        shape[0] = char(std::toupper(static_cast<unsigned char>(shape[0])));
        throw InvalidArgumentException(
            shape + " geometry radius and length must be finite, not negative and within 1e15.");
    }
    mRadius = radius;
    mLength = length;
    applyScale(getScale());
}

bool RoundGeometry::fitsScale(const Ogre::Vector3& scale) const
{
    return isWithinExtent(double(mRadius) * std::max(scale.x, scale.y)) && isWithinExtent(double(mLength) * scale.z);
}

// For example, radius 1 and length 4 with scale (2, 3, 0.5) give ODE a radius of 3 and a length of
// 2.
void RoundGeometry::applyScale(const Ogre::Vector3& scale)
{
    mShape.setParams(mId, mRadius * std::max(scale.x, scale.y), odeLength(mShape, double(mLength) * scale.z));
}

} // namespace tolva::ode
