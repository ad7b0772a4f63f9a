/*
 * Owns a list of geometries and two kinds of listener holders: per own geometry, and per (own
 * geometry, partner) pair. mPairsByPartner mirrors the pair keys so that a departing partner can
 * be found quickly. Deleting a geometry or forgetting a partner removes its holders without
 * telling their listeners. Each removed holder adds one to msHolderVisits. Registering the first
 * receiver, or dropping the last, refreshes the contact flags. Dispatch runs the base listeners
 * first, then the geometry listeners, then the pair listeners. It checks after every step whether
 * this object or the contact has gone.
 */
#include "physics/CompoundPhysical.h"

#include "core/LogLine.h"
#include "physics/EmissionGuard.h"
#include "platform/OdeGeometry.h"

#include <algorithm>

namespace tolva {

CompoundPhysical::~CompoundPhysical()
{
    // Uses deleteGeometry directly, so these removals neither count holder visits nor refresh
    // contact flags.
    for (ode::Geometry* geometry : mGeometries) {
        deleteGeometry(geometry);
    }
    mGeometries.clear();
    mGeometryListeners.clear();
    mGeometryPartnerListeners.clear();
    mPairsByPartner.clear();
}

void CompoundPhysical::dispatchCollisionEvent(PhysicalBase* partner, Contact* contact)
{
    // Created before the base dispatch, so a base listener that destroys this object is noticed
    // below.
    EmissionGuard guard(mEmission);
    PhysicalBase::dispatchCollisionEvent(partner, contact);
    if (guard.isOwnerGone() || !contact || !contact->isValid()) {
        return;
    }
    // The partner's side names ours: if the partner is the first physical, our geometry is the
    // second one.
    ode::Geometry* own = contact->firstPhysical == partner ? contact->secondGeometry : contact->firstGeometry;
    // Checked again before each listener, because an earlier listener may have destroyed this
    // object or invalidated the contact.
    const auto call = [&](CollisionListener* listener) {
        if (!guard.isOwnerGone() && contact->isValid()) {
            listener->collision(partner, contact);
        }
    };
    auto geometryHolder = mGeometryListeners.find(own);
    if (geometryHolder != mGeometryListeners.end()) {
        geometryHolder->second.forEach(call);
    }
    // A listener may have destroyed this object or the partner, or deleted the geometry.
    if (guard.isOwnerGone() || !contact->isValid()) {
        return;
    }
    auto pairHolder = mGeometryPartnerListeners.find(std::make_pair(own, partner));
    if (pairHolder != mGeometryPartnerListeners.end()) {
        pairHolder->second.forEach(call);
    }
}

ode::Geometry* CompoundPhysical::getGeometry(unsigned int index) const
{
    return index < mGeometries.size() ? mGeometries[index] : nullptr;
}

bool CompoundPhysical::setGeometry(unsigned int index, ode::Geometry* geometry)
{
    if (index >= mGeometries.size()) {
        logWarning("Warning: Attempt to set geometry at invalid index on compound physical.");
        return false;
    }
    // Setting the geometry already held at that index succeeds without changing anything.
    if (geometry == mGeometries[index]) {
        return true;
    }
    if (!geometry) {
        logWarning("Warning: Attempt to set invalid (NULL) geometry on compound physical.");
        return false;
    }
    if (std::find(mGeometries.begin(), mGeometries.end(), geometry) != mGeometries.end()) {
        logWarning("Warning: Attempt to set duplicate geometry on compound physical.");
        return false;
    }
    // A geometry with a user object already belongs to a physical object; the duplicate check
    // above covers this one's own geometries.
    if (geometry->getUserObject()) {
        logWarning("Warning: Attempt to give a physical object a geometry that another one owns.");
        return false;
    }
    adoptGeometry(geometry);
    ode::Geometry* old = mGeometries[index];
    mGeometries[index] = geometry;
    // The old geometry is deleted only after the new one is in place, taking its holders with it.
    deleteOwnGeometry(old);
    return true;
}

bool CompoundPhysical::addGeometry(ode::Geometry* geometry)
{
    if (!geometry) {
        logWarning("Warning: Attempt to add invalid (NULL) geometry to compound physical.");
        return false;
    }
    if (std::find(mGeometries.begin(), mGeometries.end(), geometry) != mGeometries.end()) {
        logWarning("Warning: Attempt to add duplicate geometry to compound physical.");
        return false;
    }
    if (geometry->getUserObject()) {
        logWarning("Warning: Attempt to give a physical object a geometry that another one owns.");
        return false;
    }
    mGeometries.push_back(geometry);
    adoptGeometry(geometry);
    return true;
}

bool CompoundPhysical::removeGeometry(unsigned int index)
{
    if (index >= mGeometries.size()) {
        logWarning("Warning: Attempt to remove geometry at invalid index from compound physical.");
        return false;
    }
    return removeGeometry(mGeometries[index]);
}

bool CompoundPhysical::removeGeometry(ode::Geometry* geometry)
{
    auto it = std::find(mGeometries.begin(), mGeometries.end(), geometry);
    // Also refuses null, so a null pointer never reaches deleteOwnGeometry.
    if (!geometry || it == mGeometries.end()) {
        logWarning("Warning: Attempt to remove non-existent geometry from compound physical.");
        return false;
    }
    mGeometries.erase(it);
    deleteOwnGeometry(geometry);
    return true;
}

void CompoundPhysical::deleteOwnGeometry(ode::Geometry* geometry)
{
    // A pass over a holder that runs now keeps its registry until it ends.
    const bool receiving = hasOwnCollisionReceivers();
    // erase on a single key returns 0 or 1, and that count is added.
    msHolderVisits += mGeometryListeners.erase(geometry);
    auto pair = mGeometryPartnerListeners.lower_bound(std::make_pair(geometry, nullptr));
    while (pair != mGeometryPartnerListeners.end() && pair->first.first == geometry) {
        ++msHolderVisits;
        // Drops the matching reverse entry so that forgetPartner never meets a key for a deleted
        // geometry.
        mPairsByPartner.erase(std::make_pair(pair->first.second, geometry));
        pair = mGeometryPartnerListeners.erase(pair);
    }
    receiversDropped(receiving);
    deleteGeometry(geometry);
}

void CompoundPhysical::forgetPartner(PhysicalBase* partner)
{
    PhysicalBase::forgetPartner(partner);
    // As above: listeners are not told, a running pass keeps its registry.
    const bool receiving = hasOwnCollisionReceivers();
    // Visits only this partner's keys, then erases each matching pair holder.
    auto pair = mPairsByPartner.lower_bound(std::make_pair(partner, nullptr));
    while (pair != mPairsByPartner.end() && pair->first == partner) {
        ++msHolderVisits;
        mGeometryPartnerListeners.erase(std::make_pair(pair->second, partner));
        pair = mPairsByPartner.erase(pair);
    }
    receiversDropped(receiving);
}

void CompoundPhysical::receiversDropped(bool receiving)
{
    // A refresh is needed only when this call emptied the last receiver; if some other holder
    // remains, nothing changes.
    if (receiving && !hasOwnCollisionReceivers()) {
        refreshContactFlags();
    }
}

PhysicalBase::CollisionListenerHolder& CompoundPhysical::eventGeometryCollision(ode::Geometry* geometry)
{
    // Read before operator[] creates the holder, because afterwards hasOwnCollisionReceivers is
    // already true.
    const bool first = !hasOwnCollisionReceivers();
    CollisionListenerHolder& holder = mGeometryListeners[geometry];
    if (first) {
        refreshContactFlags();
    }
    return holder;
}

PhysicalBase::CollisionListenerHolder& CompoundPhysical::eventGeometryPhysicalCollision(
    ode::Geometry* geometry, PhysicalBase* partner)
{
    const bool first = !hasOwnCollisionReceivers();
    // An existing pair returns its holder with added false, so the reverse entry is made once per
    // pair.
    const auto [place, added] = mGeometryPartnerListeners.try_emplace(std::make_pair(geometry, partner));
    if (added) {
        mPairsByPartner.emplace(partner, geometry);
    }
    keepListenersFor(partner);
    if (first) {
        refreshContactFlags();
    }
    return place->second;
}

} // namespace tolva
