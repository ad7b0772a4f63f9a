// Physical objects that a carrier made for itself and deletes with itself (a PhysicsObject made
// from a geometry). No script holds such an object: an emission that lends it to slots keeps its
// carrier alive instead, so that a slot dropping the carrier cannot free what later slots get.
#pragma once

namespace tolva {

class Hierarchical;

class CarriedObjects {
public:
    static void add(const Hierarchical* carried, const Hierarchical* carrier);
    static void remove(const Hierarchical* carried);
    /// The carrier of an object it made, or null.
    static const Hierarchical* getCarrier(const Hierarchical* carried);
};

} // namespace tolva
