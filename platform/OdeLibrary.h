// Process-wide start of ODE and the routing of its messages into the engine log.
#pragma once

#include <ode/collision.h>

namespace tolva::ode {

/// Starts ODE once per process (it is never closed: wrappers may outlive every world) and routes
/// ODE's messages, errors and debug reports to the log. Every layer object calls it.
void initialiseLibrary();

/// dCollide for one pair. Some of ODE's colliders check their own arithmetic and abort on
/// placements that are valid but degenerate for them (a box edge that crosses a cylinder's axis
/// divides by a zero length); such a test gives no contact for the pair this time, with ODE's
/// line in the log, instead of ending the process.
int collidePair(dGeomID o1, dGeomID o2, int flags, dContactGeom* contacts, int skip);

} // namespace tolva::ode
