#include "platform/OdeCylinderGeometry.h"

#include <limits>

namespace tolva::ode {

namespace {

// ODE's collider of a cylinder against a capsule or another cylinder aborts on a cylinder whose
// half length, measured along its turned axis, is above 0 but below the double's epsilon. An axis
// turned in a step may round a little short of unit length, so the half length it is handed is
// twice the epsilon.
const RoundGeometry::Shape CylinderShape = {"cylinder", dCreateCylinder, dGeomCylinderGetParams, dGeomCylinderSetParams,
    4 * std::numeric_limits<double>::epsilon(), true};

} // namespace

CylinderGeometry::CylinderGeometry(float radius, float length, Space* space)
    : RoundGeometry(CylinderShape, radius, length, space)
{
}

} // namespace tolva::ode
