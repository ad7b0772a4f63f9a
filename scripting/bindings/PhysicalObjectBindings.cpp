// Script classes of the physical objects scripts make: single and compound objects, rigs, physics
// objects, gravity maps, rays, triggers with their occupancy signals, and movable objects.
#include "scripting/bindings/Bindings.h"

#include "physics/CompoundPhysical.h"
#include "physics/GravityMap.h"
#include "physics/MovableObject.h"
#include "physics/PhysicsObject.h"
#include "physics/RayObject.h"
#include "physics/SinglePhysical.h"
#include "physics/SkeletalRig.h"
#include "physics/Trigger.h"
#include "platform/OdeBody.h"
#include "platform/OdeGeometry.h"
#include "platform/OdeMass.h"
#include "scene/MeshObject.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/support/SignalBindings.h"
#include "scripting/support/TrackedReference.h"
#include "scripting/support/StrictEnum.h"

#include <boost/python.hpp>

namespace bp = boost::python;

namespace tolva::bindings {

namespace {

// A holder goes with its geometry and its partner too: its handle refuses use from then on.
bp::object eventGeometryCollision(CompoundPhysical& object, ode::Geometry* geometry)
{
    // require refuses a null geometry before anything else runs, so neither the signal lookup nor
    // watchLife ever sees a null pointer.
    require(geometry, "The geometry");
    // The handle points at a signal that lives inside the compound object. The second argument
    // adds the geometry's life to the holder, so the handle also refuses use once that geometry is
    // gone.
    return makeTracked(&object.eventGeometryCollision(geometry), watchLife(geometry));
}

// This is the same as eventGeometryCollision, but the signal is chosen by a geometry and a partner
// together, so the holder ends with whichever of the two goes first.
bp::object eventGeometryPhysicalCollision(CompoundPhysical& object, ode::Geometry* geometry, PhysicalBase* partner)
{
    // Both pointers are checked before the signal is fetched. A null geometry or partner never
    // reaches the compound object or watchLife.
    require(geometry, "The geometry");
    require(partner, "The collision partner");
    bp::object holder = makeTracked(&object.eventGeometryPhysicalCollision(geometry, partner), watchLife(geometry));
    // The holder must exist before the partner's life can be added to it. findHandleLifeHolder
    // finds the life holder that makeTracked attached to the new script object, and alsoEndWith
    // adds the partner's life to it.
    detail::findHandleLifeHolder(holder.ptr())->alsoEndWith(watchLife(partner));
    return holder;
}

// require returns the mesh it checked, so the checked pointer can be passed straight to
// SkeletalRig::rig.
void rig(SkeletalRig& rig, MeshObject* mesh)
{
    rig.rig(require(mesh, "The mesh to rig"));
}

// This is registered as the rig's addGeometry, so the bone name comes first. The bool from
// SkeletalRig::addGeometry reaches the script unchanged.
bool addRigGeometry(SkeletalRig& rig, const std::string& bone, ode::Geometry* geometry, const Ogre::Vector3& position,
    const Ogre::Quaternion& orientation)
{
    return rig.addGeometry(bone, geometry, position, orientation);
}

// This is registered on SkeletalRig under the inherited name. The script sees only this form,
// which takes a geometry and returns the rig's bool.
bool removeRigGeometry(SkeletalRig& rig, ode::Geometry* geometry)
{
    return rig.removeGeometry(geometry);
}

// This form is registered with KeepsBase, so the physical object's script object stays alive as
// long as the physics object's script object.
void setBase(PhysicsObject& object, PhysicalBase* base)
{
    object.setBase(base);
}

// This form is registered without a keep-alive policy, because the physical object is made from
// the geometry inside the physics object.
void setBaseGeometry(PhysicsObject& object, ode::Geometry* geometry)
{
    object.setBase(geometry);
}

/// A copy: the body's mass is replaced (and deleted) by setMass.
bp::object getMass(const MovableObject& object)
{
    // A null mass becomes None. Otherwise the script gets its own copy of the mass.
    const ode::Mass* mass = object.getMass();
    return mass ? bp::object(*mass) : bp::object();
}

/// The movable takes a copy, so the script's mass stays the script's.
void setMass(MovableObject& object, const ode::Mass* mass)
{
    // None reaches the movable as a null pointer. Any other mass is copied onto the heap, and the
    // copy is what the movable is given.
    object.setMass(mass ? new ode::Mass(*mass) : nullptr);
}

void setMassType(MovableObject& object, Physics::MassType type)
{
    object.setMassType(type);
}

} // namespace

// Boost.Python needs each base class registered before a class naming it in bp::bases. So
// PhysicalBase and GameObject must already be bound when this runs, and this must run before
// bindMovableObject.
void bindPhysicalObjects()
{
    bp::class_<SinglePhysical, bp::bases<PhysicalBase>, boost::noncopyable>(
        "SinglePhysical", bp::init<ode::Geometry*>())
        .def("getPosition", &SinglePhysical::getPosition)
        .def("getOrientation", &SinglePhysical::getOrientation)
        .def("getScale", &SinglePhysical::getScale);

    // These typedefs pick the two removeGeometry overloads. Both are bound under one name, so the
    // script's argument, an index or a geometry, decides which one runs. Boost.Python tries the
    // overload registered last first.
    typedef bool (CompoundPhysical::*RemoveAt)(unsigned int);
    typedef bool (CompoundPhysical::*Remove)(ode::Geometry*);
    bp::class_<CompoundPhysical, bp::bases<PhysicalBase>, boost::noncopyable>("CompoundPhysical", bp::init<>())
        .def("eventGeometryCollision", &eventGeometryCollision, TrackedPartHandle())
        .def("eventGeometryPhysicalCollision", &eventGeometryPhysicalCollision, TrackedPartHandle())
        .def("addGeometry", &CompoundPhysical::addGeometry)
        .def("removeGeometry", static_cast<RemoveAt>(&CompoundPhysical::removeGeometry))
        .def("removeGeometry", static_cast<Remove>(&CompoundPhysical::removeGeometry));

    // The rig's own addGeometry and removeGeometry are class attributes that shadow the whole
    // inherited overload set. Through a SkeletalRig, the index form of removeGeometry and the
    // compound form of addGeometry are not reachable from scripts.
    bp::class_<SkeletalRig, bp::bases<CompoundPhysical>, boost::noncopyable>("SkeletalRig", bp::init<>())
        .def("rig", &rig)
        .def("unrig", &SkeletalRig::unrig)
        .def("addGeometry", &addRigGeometry)
        .def("removeGeometry", &removeRigGeometry);

    // A physics object only borrows a physical object it is given: the physical object's script
    // object is kept alive as long as the physics object's. One it made from a geometry lives as
    // long as the physics object, whose script object emissions hold while they lend it
    // (ScriptOwners).
    typedef bp::with_custodian_and_ward<1, 2> KeepsBase;
    // Of the two constructors taking an argument, only the PhysicalBase one keeps its argument's
    // script object alive. The geometry constructor takes no such policy, and getBase hands out a
    // tracked handle.
    bp::class_<PhysicsObject, bp::bases<GameObject>, boost::noncopyable>("PhysicsObject", bp::init<>())
        .def(bp::init<PhysicalBase*>()[KeepsBase()])
        .def(bp::init<ode::Geometry*>())
        .def("getBase", &PhysicsObject::getBase, Tracked())
        .def("setBase", &setBase, KeepsBase())
        .def("setBase", &setBaseGeometry);

    tolva::strictEnum<GravityMap::OperationMode>("GravityMap_OperationMode")
        .value("MODE_AUTO", GravityMap::MODE_AUTO)
        .value("MODE_MANUAL", GravityMap::MODE_MANUAL);
    bp::class_<GravityMap, bp::bases<GameObject>, boost::noncopyable>("GravityMap", bp::init<const std::string&>())
        .def("getMode", &GravityMap::getMode)
        .def("setMode", &GravityMap::setMode)
        .def("isMagnetic", &GravityMap::isMagnetic)
        .def("setMagnetic", &GravityMap::setMagnetic)
        .def("getMagneticCharge", &GravityMap::getMagneticCharge)
        .def("setMagneticCharge", &GravityMap::setMagneticCharge)
        .def("getGravity", &GravityMap::getGravity)
        .def("getIntensity", &GravityMap::getIntensity)
        .def("setIntensity", &GravityMap::setIntensity)
        .def("getWorldCentrePosition", &GravityMap::getWorldCentrePosition);

    // A ray has only the vector constructor. Every other member is inherited from SinglePhysical
    // and PhysicalBase.
    bp::class_<RayObject, bp::bases<SinglePhysical>, boost::noncopyable>("RayObject", bp::init<const Ogre::Vector3&>());

    // This registers the script class of the signal type that eventEntered and eventExited hand
    // out by reference (TrackedPart).
    class_PythonSignal<Trigger::OccupancyEvent>("OccupancyEvent", false);
    bp::class_<Trigger, bp::bases<SinglePhysical>, boost::noncopyable>("Trigger", bp::init<const Ogre::Vector3&>())
        .def(bp::init<ode::Geometry*>())
        .def("getSize", &Trigger::getSize)
        .def("setSize", &Trigger::setSize)
        .def("eventEntered", &Trigger::eventEntered, TrackedPart())
        .def("eventExited", &Trigger::eventExited, TrackedPart());
}

// MovableObject names SinglePhysical as its base, so this must run after bindPhysicalObjects.
void bindMovableObject()
{
    bp::class_<MovableObject, bp::bases<SinglePhysical>, boost::noncopyable>(
        "MovableObject", bp::init<ode::Geometry*>())
        .def(bp::init<ode::Geometry*, float>())
        .def("getBody", &MovableObject::getBody, Tracked())
        .def("isBodyEnabled", &MovableObject::isBodyEnabled)
        .def("setBodyEnabled", &MovableObject::setBodyEnabled)
        .def("getMass", &getMass)
        .def("setMass", &setMass)
        .def("getMassValue", &MovableObject::getMassValue)
        .def("setMassValue", &MovableObject::setMassValue)
        .def("getMassType", &MovableObject::getMassType)
        .def("setMassType", &setMassType)
        .def("translateMass", &MovableObject::translateMass)
        .def("getForce", &MovableObject::getForce)
        .def("addForce", &MovableObject::addForce)
        .def("setForce", &MovableObject::setForce)
        .def("getImpulse", &MovableObject::getImpulse)
        .def("addImpulse", &MovableObject::addImpulse)
        .def("setImpulse", &MovableObject::setImpulse)
        .def("getTorque", &MovableObject::getTorque)
        .def("addTorque", &MovableObject::addTorque)
        .def("setTorque", &MovableObject::setTorque)
        .def("getAngularVelocity", &MovableObject::getAngularVelocity)
        .def("setAngularVelocity", &MovableObject::setAngularVelocity)
        .def("setAngularDamping", &MovableObject::setAngularDamping)
        .def("getAngularVelocityMax", &MovableObject::getAngularVelocityMax)
        .def("setAngularVelocityMax", &MovableObject::setAngularVelocityMax)
        .def("getLinearVelocity", &MovableObject::getLinearVelocity)
        .def("setLinearVelocity", &MovableObject::setLinearVelocity)
        .def("setLinearDamping", &MovableObject::setLinearDamping)
        .def("isUnidirectional", &MovableObject::isUnidirectional)
        .def("setUnidirectional", &MovableObject::setUnidirectional)
        .def("isAffectedByGravity", &MovableObject::isAffectedByGravity)
        .def("setAffectedByGravity", &MovableObject::setAffectedByGravity);
}

} // namespace tolva::bindings
