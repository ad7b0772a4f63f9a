// The script objects that own engine objects, found from an engine object's address. An object a
// script makes, of any class of any script module, lives inside its script object (in the binding
// library's holder) together with its members, such as a play sphere's body; an object made by
// another and owned by it lives as long as that one (Hierarchical::_setLifeKeeper).
//
// Emissions lend objects to several slots (Hierarchical::KeptAlive): the script object that owns
// what they lend is held until they are over, so that a slot which drops the script's last
// reference cannot destroy what a later slot is handed, and the object goes afterwards. The end of
// an engine cuts every owner loose (EndedEngineHandles), also one that a collection running in a
// thread holds apart from every list while its finalisers run.
//
// Nothing is declared per class: every bound call that gives its first argument a holder of its own
// (a constructor, a script's call of a base's __init__) is noted through the thread gate, and a
// script object is forgotten as it is deleted or cut loose. Handles, which own nothing, and the plain
// values are not noted. Main thread only, like the interpreter.
#pragma once

#include <Python.h>

#include <vector>

namespace boost::python {
struct instance_holder;
}

namespace tolva {

class ScriptOwners {
public:
    /// Notes what the script object owns through the holders it gained since `before` was its first.
    static void noteHolders(PyObject* self, boost::python::instance_holder* before);
    /// Forgets what the script object owns; before its holders go.
    static void forget(PyObject* self);
    /// The script object in whose memory the address lies, or null. Borrowed.
    static PyObject* findOwner(const void* address);
    /// Every script object noted, each once. Borrowed.
    static std::vector<PyObject*> getOwners();

    /// Lets emissions hold the owners of what they lend (Hierarchical::_setLifeHolder).
    static void install();
};

} // namespace tolva
