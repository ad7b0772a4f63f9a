#include "platform/OdeCapsuleGeometry.h"

namespace tolva::ode {

namespace {

// A capsule of any length is a sound shape to ODE: at 0 it is a sphere.
const RoundGeometry::Shape CapsuleShape
    = {"capsule", dCreateCapsule, dGeomCapsuleGetParams, dGeomCapsuleSetParams, 0, false};

} // namespace

CapsuleGeometry::CapsuleGeometry(float radius, float length, Space* space)
    : RoundGeometry(CapsuleShape, radius, length, space)
{
}

} // namespace tolva::ode
