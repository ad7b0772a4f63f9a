// Process-wide start of ODE and the routing of its messages into the engine log.
#pragma once

#include <ode/collision.h>

namespace tolva::ode {

/// Starts ODE once per process (it is never closed: wrappers may outlive every world) and routes
/// ODE's messages, errors and debug reports to the log. Every layer object calls it.
void initialiseLibrary();

/// dCollide for one pair. Some of ODE's colliders check their own arithmetic and abort on
/// placements that are valid but degenerate for them (a box edge that crosses a cylinder's axis
/// divides by a zero length); such a test gives no contact for the pair this time instead of
/// ending the process. One "Error: ODE" line names the pair and ODE's reason; while the pair
/// keeps failing (in this pass or the one before) it is not written again.
int collidePair(dGeomID o1, dGeomID o2, int flags, dContactGeom* contacts, int skip);

/// Begins a collision pass (a step's): a pair that failed in the pass before and fails again is
/// still the same failure; one that passed a whole pass without failing is told again when it does.
void beginPairPass();

/// Forgets the failures of a geometry's pairs before it is destroyed: its id may name the next one.
void forgetFailedPairs(dGeomID geometry);

} // namespace tolva::ode
