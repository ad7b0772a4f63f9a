#include "scripting/support/ScriptOwners.h"

#include "core/Hierarchical.h"
#include "scripting/support/TrackedReference.h"

#include <boost/python/instance_holder.hpp>
#include <boost/python/object/instance.hpp>

#include <map>
#include <unordered_set>

namespace bp = boost::python;

namespace tolva {

namespace {

struct Owned {
    const char* end;
    PyObject* owner;
};

/// By the address where each holder's memory starts. Never destroyed: objects may go after static
/// destruction has begun.
std::map<const char*, Owned>& getOwned()
{
    static auto* owned = new std::map<const char*, Owned>;
    return *owned;
}

/// The size the binding library gives the holders of the object's class: every holder it places is
/// at most that large, its engine object and the members of that object inside it.
std::size_t holderSize(PyObject* self)
{
    PyObject* size = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(self)), "__instance_size__");
    const Py_ssize_t value = size && PyLong_Check(size) ? PyLong_AsSsize_t(size) : 0;
    Py_XDECREF(size);
    PyErr_Clear();
    return value > 0 ? static_cast<std::size_t>(value) : 1;
}

void* holdOwner(const Hierarchical* keeper)
{
    // One that is being deleted already is not brought back.
    PyObject* owner = Py_IsInitialized() ? ScriptOwners::findOwner(keeper) : nullptr;
    if (!owner || Py_REFCNT(owner) == 0) {
        return nullptr;
    }
    Py_INCREF(owner);
    return owner;
}

void releaseOwner(void* held)
{
    // The emission may be ending with a slot's error on its way out: the release (which may run
    // the object's destruction and scripts' finalisers) must neither see nor lose it.
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    Py_DECREF(static_cast<PyObject*>(held));
    PyErr_Restore(type, value, traceback);
}

void deleteMadeObject(Hierarchical* made)
{
    // As a release: its end may release script objects (the callables of its slots).
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    delete made;
    PyErr_Restore(type, value, traceback);
}

} // namespace

void ScriptOwners::noteHolders(PyObject* self, bp::instance_holder* before)
{
    auto* instance = reinterpret_cast<bp::objects::instance<>*>(self);
    std::size_t size = 0;
    for (bp::instance_holder* holder = instance->objects; holder && holder != before; holder = holder->next()) {
        if (dynamic_cast<HandleLifeHolder*>(holder)) {
            continue;
        }
        size = size ? size : holderSize(self);
        const char* start = static_cast<const char*>(dynamic_cast<void*>(holder));
        getOwned()[start] = Owned{start + size, self};
    }
}

void ScriptOwners::forget(PyObject* self)
{
    auto& owned = getOwned();
    auto* instance = reinterpret_cast<bp::objects::instance<>*>(self);
    for (bp::instance_holder* holder = instance->objects; holder; holder = holder->next()) {
        const auto found = owned.find(static_cast<const char*>(dynamic_cast<void*>(holder)));
        if (found != owned.end() && found->second.owner == self) {
            owned.erase(found);
        }
    }
}

PyObject* ScriptOwners::findOwner(const void* address)
{
    const auto& owned = getOwned();
    const char* place = static_cast<const char*>(address);
    auto found = owned.upper_bound(place);
    if (found == owned.begin()) {
        return nullptr;
    }
    --found;
    return place < found->second.end ? found->second.owner : nullptr;
}

std::vector<PyObject*> ScriptOwners::getOwners()
{
    std::vector<PyObject*> owners;
    std::unordered_set<PyObject*> seen;
    for (const auto& entry : getOwned()) {
        if (seen.insert(entry.second.owner).second) {
            owners.push_back(entry.second.owner);
        }
    }
    return owners;
}

void ScriptOwners::install()
{
    Hierarchical::_setLifeHolder(&holdOwner, &releaseOwner, &deleteMadeObject);
}

} // namespace tolva
