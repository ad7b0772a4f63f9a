/*
 * Keeps one process-wide table from each carried object to its carrier. add replaces an earlier
 * carrier, remove ignores unknown objects, and getCarrier returns null for objects never added.
 */
#include "physics/CarriedObjects.h"

#include <unordered_map>

namespace tolva {

namespace {

std::unordered_map<const Hierarchical*, const Hierarchical*>& carriers()
{
    static std::unordered_map<const Hierarchical*, const Hierarchical*> table;
    return table;
}

} // namespace

void CarriedObjects::add(const Hierarchical* carried, const Hierarchical* carrier)
{
    carriers()[carried] = carrier;
}

void CarriedObjects::remove(const Hierarchical* carried)
{
    carriers().erase(carried);
}

const Hierarchical* CarriedObjects::getCarrier(const Hierarchical* carried)
{
    const auto it = carriers().find(carried);
    return it == carriers().end() ? nullptr : it->second;
}

} // namespace tolva
