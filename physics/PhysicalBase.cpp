/*
 * Implements the collision-taking object: it fans every setting (enabling, category, partners,
 * position, orientation, scale, offsets) out to each geometry, and rewrites the contact flags
 * stored on those geometries whenever collidability, solidity, listening or watching changes.
 * Collisions arrive through dispatchCollisionEvent, which emits the signal and then the listeners
 * kept for that partner, checking after each call that neither object nor contact was destroyed. A
 * process-wide registry maps each partner to the objects holding listeners for it, so that
 * destroying a partner empties those holders. The destructor unwinds in order: lifetime, own
 * registrations, others' holders, then the physics module's records.
 */
#include "physics/PhysicalBase.h"

#include "core/Engine.h"
#include "core/Exceptions.h"
#include "core/LogLine.h"
#include "physics/EmissionGuard.h"
#include "physics/Physics.h"
#include "platform/OdeConvert.h"
#include "platform/OdeGeometry.h"
#include "scene/GameObject.h"
#include "scene/RenderableObject.h"

#include <OgreMath.h>
#include <OgreMovableObject.h>
#include <OgreNode.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

namespace tolva {

namespace {

/// For each partner, the living objects that keep listeners for collisions with it. A partner's
/// entry goes with it, so an object made later at its address is nobody's partner. Never
/// destroyed: objects may go after static destruction has begun.
std::unordered_map<const PhysicalBase*, std::unordered_set<PhysicalBase*>>& partnerListeners()
{
    // Allocated on the heap and never freed, so the map still exists when objects are destroyed
    // during static destruction.
    static auto* listeners = new std::unordered_map<const PhysicalBase*, std::unordered_set<PhysicalBase*>>();
    return *listeners;
}

/// The class an object was made as, without namespaces and without the wrapper of an object a
/// script made ("tolva::ScriptMade<tolva::MovableObject>" is a "MovableObject").
std::string kindOf(const Hierarchical& object)
{
    const char* mangled = typeid(object).name();
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, freed here with std::free; when demangling fails
    // (status not 0), the mangled name is used as it stands.
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string kind = status == 0 && demangled ? demangled.get() : mangled;
    // Trailing '>' characters are cut, then everything up to the last "::":
    // "tolva::ScriptMade<tolva::MovableObject>" becomes "tolva::ScriptMade<tolva::MovableObject",
    // then "MovableObject". A name without '>' is left whole by the erase.
    kind.erase(kind.find_last_not_of('>') + 1);
    const size_t colons = kind.rfind("::");
    return colons == std::string::npos ? kind : kind.substr(colons + 2);
}

/// A game object's kind and, when it has one, its name (a mesh's or a light's, a sound's).
std::string describe(const GameObject& object)
{
    // A renderable's wrapped object name is preferred; other game objects, or renderables without
    // an object, fall back to the game object's own name.
    const auto* renderable = dynamic_cast<const RenderableObject*>(&object);
    const std::string& name
        = renderable && renderable->getObject() ? renderable->getObject()->getName() : object.getName();
    return kindOf(object) + (name.empty() ? std::string() : " '" + name + "'");
}

} // namespace

unsigned long PhysicalBase::msHolderVisits = 0;

PhysicalBase::~PhysicalBase()
{
    // Reset first so every weak pointer handed out by getLifetime expires before any member is
    // torn down.
    mLifetime.reset();
    EmissionGuard::keepSignal(mEmission, mCollisionEvent);
    mProperties.clear();
    auto& listeners = partnerListeners();
    // Removes this object from each partner's registry entry, deleting an entry once it is empty
    // so the registry keeps no key for an address nobody listens at.
    for (PhysicalBase* partner : mListenedPartners) {
        // The partner itself may be gone: only its entry is touched.
        const auto place = listeners.find(partner);
        if (place != listeners.end() && place->second.erase(this) != 0 && place->second.empty()) {
            listeners.erase(place);
        }
    }
    mListenedPartners.clear();
    mPartnerListeners.clear();
    // The set of objects listening to this one is moved out and its entry erased before the loop,
    // so forgetPartner calls cannot change the set being walked and no later object at this
    // address finds it.
    const auto waiting = listeners.find(this);
    if (waiting != listeners.end()) {
        const std::unordered_set<PhysicalBase*> objects = std::move(waiting->second);
        listeners.erase(waiting);
        for (PhysicalBase* object : objects) {
            // Counts the registry record erased here; forgetPartner adds the holders it drops.
            msHolderVisits += object->mListenedPartners.erase(this);
            object->forgetPartner(this);
        }
    }
    // Done last, so the physics module drops every recorded contact that names this object.
    if (Physics* physics = getPhysicsModule()) {
        physics->forgetObject(this);
    }
}

bool PhysicalBase::rawAddChild(Hierarchical* child)
{
    // When the base refuses the child, nothing is warned about.
    if (!Hierarchical::rawAddChild(child)) {
        return false;
    }
    if (const auto* object = dynamic_cast<const GameObject*>(child)) {
        logWarning("Warning: The " + describe(*object) + " was made a child of a physical object (" + kindOf(*this)
            + "), which places no game objects: it stays at the world's origin. Make the physical object the "
              "body of a mesh instead (mesh.addChildAsBody(body)), and what should follow it children of that "
              "mesh.");
    }
    return true;
}

std::weak_ptr<PhysicalBase> PhysicalBase::getLifetime()
{
    // Created on first request with a deleter that does nothing, so the shared pointer never
    // deletes the object; its only use is to make borrowers' weak pointers expire when mLifetime
    // is reset in the destructor.
    if (!mLifetime) {
        // Owns nothing: it only tells borrowers whether the object is still there.
        mLifetime = std::shared_ptr<PhysicalBase>(this, [](PhysicalBase*) {});
    }
    return mLifetime;
}

unsigned int PhysicalBase::getContactFlags() const
{
    // CONTACT_PHYSICAL is always set; fromGeometry relies on it to static_cast. A collidable,
    // solid object with no slots, no partner listeners and no derived flags gets 1 | 4 | 8 = 13.
    unsigned int flags = CONTACT_PHYSICAL | getOwnContactFlags();
    if (mCollidable) {
        flags |= CONTACT_COLLIDABLE;
    }
    if (mSolid) {
        flags |= CONTACT_SOLID;
    }
    if (mSlotsConnected || hasOwnCollisionReceivers()) {
        flags |= CONTACT_LISTENED;
    }
    if (!mPartnerListeners.empty()) {
        flags |= CONTACT_PARTNER_LISTENED;
    }
    if (mWatched) {
        flags |= CONTACT_WATCHED;
    }
    return flags;
}

PhysicalBase* PhysicalBase::fromGeometry(const ode::Geometry* geometry)
{
    if (!geometry) {
        return nullptr;
    }
    // Geometries adopted by a physical object carry CONTACT_PHYSICAL, so the cheap static_cast is
    // enough; any other user object needs the dynamic_cast, which yields null when it is not a
    // PhysicalBase.
    if (geometry->getUserFlags() & CONTACT_PHYSICAL) {
        return static_cast<PhysicalBase*>(geometry->getUserObject());
    }
    // A geometry whose owner was set on it directly, not through a physical object.
    return dynamic_cast<PhysicalBase*>(geometry->getUserObject());
}

unsigned int PhysicalBase::getContactFlags(const ode::Geometry* geometry)
{
    if (!geometry) {
        return 0;
    }
    const unsigned int flags = geometry->getUserFlags();
    // Flags written by a physical object are returned as stored; otherwise they are computed from
    // the owner now, or 0 without one.
    if (flags & CONTACT_PHYSICAL) {
        return flags;
    }
    const PhysicalBase* owner = dynamic_cast<PhysicalBase*>(geometry->getUserObject());
    return owner ? owner->getContactFlags() : 0;
}

void PhysicalBase::refreshContactFlags()
{
    const unsigned int flags = getContactFlags();
    for (unsigned int i = 0; i < getGeometryCount(); ++i) {
        ode::Geometry* geometry = getGeometry(i);
        // Geometries whose user object is something else keep that owner's flags.
        if (geometry && geometry->getUserObject() == this) {
            geometry->setUserFlags(flags);
        }
    }
}

void PhysicalBase::adoptGeometry(ode::Geometry* geometry)
{
    geometry->setUserObject(this);
    geometry->setUserFlags(getContactFlags());
}

void PhysicalBase::deleteGeometry(ode::Geometry* geometry)
{
    if (!geometry) {
        return;
    }
    // The geometry is disowned first, then the physics module drops its records of it, and only
    // then is it deleted.
    geometry->setUserObject(nullptr);
    if (Physics* physics = getPhysicsModule()) {
        physics->forgetGeometry(geometry);
    }
    delete geometry;
}

void PhysicalBase::_collisionSlotConnected()
{
    // Only the first connection refreshes the flags; later ones cost nothing.
    if (!mSlotsConnected) {
        mSlotsConnected = true;
        refreshContactFlags();
    }
}

void PhysicalBase::setCollidable(bool collidable)
{
    mCollidable = collidable;
    // Unlike setSolid, this advances the shared settings revision, so readers that cached settings
    // under the old revision read them again.
    SettingsRevision::advance();
    refreshContactFlags();
}

void PhysicalBase::setSolid(bool solid)
{
    mSolid = solid;
    refreshContactFlags();
}

void PhysicalBase::_attachToSceneNode(Ogre::SceneNode* node)
{
    for (unsigned int i = 0; i < getGeometryCount(); ++i) {
        GameObject::attachToNode(node, getGeometry(i));
    }
}

void PhysicalBase::_detachFromSceneNode(Ogre::SceneNode* node)
{
    for (unsigned int i = 0; i < getGeometryCount(); ++i) {
        GameObject::detachFromNode(node, getGeometry(i));
    }
}

bool PhysicalBase::_fitsOnSceneNode(
    const Ogre::Vector3& position, const Ogre::Quaternion& orientation, const Ogre::Vector3& scale) const
{
    // A scaled offset must itself stay an offset the geometry takes, wherever the node stands.
    const Ogre::Vector3 scaledOffset = scale * mUnscaledOffset;
    // When the offset follows the node's scale, the scaled offset must itself be placeable before
    // any position is checked.
    if (mOffsetFollowsNodeScale && !ode::isPlaceable(scaledOffset)) {
        return false;
    }
    for (unsigned int i = 0; i < getGeometryCount(); ++i) {
        const ode::Geometry* geometry = getGeometry(i);
        if (!geometry || geometry->getBody()) {
            continue;
        }
        // With an unscaled offset (1, 0, 0), scale (2, 2, 2), position (10, 0, 0) and no rotation,
        // the point checked is (12, 0, 0).
        const Ogre::Vector3 offset = mOffsetFollowsNodeScale ? scaledOffset : geometry->getOffsetPosition();
        if (!ode::isPlaceable(position + orientation * offset)) {
            return false;
        }
    }
    return true;
}

Physics* PhysicalBase::getPhysicsModule()
{
    Engine* engine = Engine::getInstance();
    return engine ? engine->getPhysics() : nullptr;
}

void PhysicalBase::setEnabled(bool enabled)
{
    // Stored even when there are no geometries to enable.
    mEnabled = enabled;
    for (unsigned int i = 0; i < getGeometryCount(); ++i) {
        if (ode::Geometry* geometry = getGeometry(i)) {
            enabled ? geometry->enable() : geometry->disable();
        }
    }
}

ContactListener PhysicalBase::collide(ode::Geometry* other)
{
    ContactListener listener(true);
    // Only the first geometry is tested; without it, or without another geometry, the listener is
    // returned untouched.
    ode::Geometry* own = getGeometryCount() > 0 ? getGeometry(0) : nullptr;
    if (own && other) {
        own->collide(other, &listener);
    }
    return listener;
}

void PhysicalBase::dispatchCollisionEvent(PhysicalBase* partner, Contact* contact)
{
    EmissionGuard guard(mEmission);
    if (mSlotsConnected) {
        // Emitting a signal without slots still costs an allocation per call in this signal
        // library; once every slot has gone, the object stops asking.
        if (mCollisionEvent.empty()) {
            mSlotsConnected = false;
            refreshContactFlags();
        } else {
            mCollisionEvent(partner, contact);
            // A slot may have destroyed either object; the physics module then blanked the record.
            if (guard.isOwnerGone() || (contact && !contact->isValid())) {
                return;
            }
        }
    }
    // Partner listeners run even when no slot is connected.
    auto it = mPartnerListeners.find(partner);
    if (it == mPartnerListeners.end()) {
        return;
    }
    it->second.forEach([&](CollisionListener* listener) {
        // Checked before each listener, since the previous one may have destroyed either object or
        // the contact.
        if (!guard.isOwnerGone() && (!contact || contact->isValid())) {
            listener->collision(partner, contact);
        }
    });
}

PhysicalBase::CollidableType PhysicalBase::getCollisionCategory() const
{
    ode::Geometry* geometry = getGeometryCount() > 0 ? getGeometry(0) : nullptr;
    // The raw category bits are returned as they are, so several set bits give a value that is no
    // single enumerator.
    return geometry ? CollidableType(geometry->getCategoryBitfield()) : COLL_NONE;
}

void PhysicalBase::setCollisionCategory(unsigned int category)
{
    for (unsigned int i = 0; i < getGeometryCount(); ++i) {
        if (ode::Geometry* geometry = getGeometry(i)) {
            geometry->setCategoryBitfield(category);
        }
    }
}

unsigned int PhysicalBase::getCollisionPartners() const
{
    unsigned long partners = 0;
    for (unsigned int i = 0; i < getGeometryCount(); ++i) {
        if (ode::Geometry* geometry = getGeometry(i)) {
            // The partners of all geometries are ORed together, then narrowed to unsigned int.
            partners |= geometry->getCollisionBitfield();
        }
    }
    return static_cast<unsigned int>(partners);
}

void PhysicalBase::setCollisionPartners(unsigned int partners)
{
    for (unsigned int i = 0; i < getGeometryCount(); ++i) {
        if (ode::Geometry* geometry = getGeometry(i)) {
            geometry->setCollisionBitfield(partners);
        }
    }
}

void PhysicalBase::setPosition(const Ogre::Vector3& position)
{
    // Validated before any geometry moves, so a rejected position leaves every geometry where it
    // was.
    ode::requirePlaceable(position, "A physical object's position");
    for (unsigned int i = 0; i < getGeometryCount(); ++i) {
        if (ode::Geometry* geometry = getGeometry(i)) {
            geometry->setPosition(position);
        }
    }
}

void PhysicalBase::translate(const Ogre::Vector3& offset)
{
    ode::requireFinite(offset, "A translation");
    // The sum goes through setPosition's check, so a finite offset that carries the object out of
    // the placeable range still throws.
    setPosition(getPosition() + offset);
}

void PhysicalBase::setOrientation(const Ogre::Quaternion& orientation)
{
    ode::requireRotation(orientation, "A physical object's orientation");
    for (unsigned int i = 0; i < getGeometryCount(); ++i) {
        if (ode::Geometry* geometry = getGeometry(i)) {
            geometry->setOrientation(orientation);
        }
    }
}

void PhysicalBase::rotate(const Ogre::Vector3& axis, float degrees)
{
    rotate(axis, degrees, Ogre::Node::TS_LOCAL);
}

void PhysicalBase::rotate(const Ogre::Vector3& axis, float degrees, Ogre::Node::TransformSpace space)
{
    ode::requireFinite(axis, "A rotation axis");
    ode::requireFinite(degrees, "A rotation angle");
    // Degrees become radians here: 90 gives about 1.5708.
    const Ogre::Radian angle(degrees * Ogre::Math::fDeg2Rad);
    Ogre::Vector3 turned = axis;
    // Every case ends with the axis in world terms: TS_LOCAL turns it by the current orientation,
    // TS_PARENT by the first geometry's parent node (a geometry with no node keeps the axis as
    // given), TS_WORLD leaves it; any other space returns without rotating.
    switch (space) {
    case Ogre::Node::TS_LOCAL:
        turned = getOrientation() * axis;
        break;
    case Ogre::Node::TS_PARENT: {
        // The derived orientation of the node holding the first geometry.
        ode::Geometry* geometry = getGeometryCount() > 0 ? getGeometry(0) : nullptr;
        if (geometry && geometry->getParentNode()) {
            turned = geometry->getParentNode()->_getDerivedOrientation() * axis;
        }
        break;
    }
    case Ogre::Node::TS_WORLD:
        break;
    default:
        return;
    }
    // Multiplying on the left applies the turn about the world-frame axis after the current
    // orientation.
    const Ogre::Quaternion rotated = Ogre::Quaternion(angle, turned) * getOrientation();
    // Checked again because finite inputs can still give no rotation: a zero axis at 90 degrees
    // yields w of about 0.707 and a zero vector, which is not unit length.
    ode::requireRotation(rotated, "A rotation");
    setOrientation(rotated);
}

void PhysicalBase::setScale(const Ogre::Vector3& scale)
{
    // Every geometry takes the scale, or none does.
    for (unsigned int i = 0; i < getGeometryCount(); ++i) {
        ode::Geometry* geometry = getGeometry(i);
        if (geometry && !geometry->acceptsScale(scale)) {
            throw InvalidArgumentException("A physical object's scale must not be negative, and must keep its "
                                           "shapes finite and within 1e15.");
        }
    }
    for (unsigned int i = 0; i < getGeometryCount(); ++i) {
        if (ode::Geometry* geometry = getGeometry(i)) {
            geometry->setScale(scale);
        }
    }
}

void PhysicalBase::scale(const Ogre::Vector3& factors)
{
    ode::requireFinite(factors, "Scale factors");
    // Factors multiply componentwise: scale (2, 1, 1) times (0.5, 1, 1) gives (1, 1, 1); setScale
    // then checks the product against every geometry.
    setScale(getScale() * factors);
}

Ogre::Vector3 PhysicalBase::getOffsetPosition() const
{
    ode::Geometry* geometry = getGeometryCount() > 0 ? getGeometry(0) : nullptr;
    return geometry ? geometry->getOffsetPosition() : Ogre::Vector3::ZERO;
}

void PhysicalBase::setOffsetPosition(const Ogre::Vector3& offset)
{
    ode::requirePlaceable(offset, "A geometry offset");
    for (unsigned int i = 0; i < getGeometryCount(); ++i) {
        if (ode::Geometry* geometry = getGeometry(i)) {
            geometry->setOffsetPosition(offset);
        }
    }
}

void PhysicalBase::setOffsetPosition(const Ogre::Vector3& offset, unsigned int index)
{
    ode::requirePlaceable(offset, "A geometry offset");
    if (index < getGeometryCount()) {
        if (ode::Geometry* geometry = getGeometry(index)) {
            geometry->setOffsetPosition(offset);
        }
    }
}

Ogre::Quaternion PhysicalBase::getOffsetOrientation() const
{
    ode::Geometry* geometry = getGeometryCount() > 0 ? getGeometry(0) : nullptr;
    return geometry ? geometry->getOffsetOrientation() : Ogre::Quaternion::IDENTITY;
}

void PhysicalBase::setOffsetOrientation(const Ogre::Quaternion& offset)
{
    ode::requireRotation(offset, "A geometry offset orientation");
    for (unsigned int i = 0; i < getGeometryCount(); ++i) {
        if (ode::Geometry* geometry = getGeometry(i)) {
            geometry->setOffsetOrientation(offset);
        }
    }
}

void PhysicalBase::setOffsetOrientation(const Ogre::Quaternion& offset, unsigned int index)
{
    ode::requireRotation(offset, "A geometry offset orientation");
    if (index < getGeometryCount()) {
        if (ode::Geometry* geometry = getGeometry(index)) {
            geometry->setOffsetOrientation(offset);
        }
    }
}

PhysicalBase::CollisionListenerHolder& PhysicalBase::eventPhysicalCollision(PhysicalBase* partner)
{
    // Read before try_emplace so the flags are refreshed only when the first partner is added,
    // which turns CONTACT_PARTNER_LISTENED on.
    const bool first = mPartnerListeners.empty();
    const auto [place, added] = mPartnerListeners.try_emplace(partner);
    // An existing holder is returned without registering again; a null partner gets a holder but
    // no registry entry and no watched flag.
    if (added && partner) {
        keepListenersFor(partner);
        // A partner stays CONTACT_WATCHED from then on, even after every holder for it is gone.
        if (!partner->mWatched) {
            partner->mWatched = true;
            partner->refreshContactFlags();
        }
    }
    if (first) {
        refreshContactFlags();
    }
    return place->second;
}

void PhysicalBase::keepListenersFor(PhysicalBase* partner)
{
    // operator[] creates the partner's entry on first use; the partner is recorded locally only
    // when this object was newly inserted, so each set holds a pair at most once.
    if (partner && partnerListeners()[partner].insert(this).second) {
        mListenedPartners.insert(partner);
    }
}

void PhysicalBase::forgetPartner(PhysicalBase* partner)
{
    // A pass over the holder that runs now keeps its registry until it ends; the connections
    // report disconnected from then on.
    const size_t dropped = mPartnerListeners.erase(partner);
    msHolderVisits += dropped;
    // The flags are refreshed only when the last holder went, to turn CONTACT_PARTNER_LISTENED
    // off.
    if (dropped != 0 && mPartnerListeners.empty()) {
        refreshContactFlags();
    }
}

const std::string& PhysicalBase::getProperty(const std::string& name) const
{
    // find, not operator[], so a const lookup of a missing name throws instead of inserting an
    // empty property.
    auto it = mProperties.find(name);
    if (it == mProperties.end()) {
        throw NotFoundException("PhysicalBase: The " + name + " property was not found.");
    }
    return it->second;
}

} // namespace tolva
