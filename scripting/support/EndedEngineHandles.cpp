#include "scripting/support/EndedEngineHandles.h"

#include "scripting/support/GoneHandles.h"
#include "scripting/support/ScriptOwners.h"
#include "scripting/support/TrackedReference.h"

#include <boost/python/object/class_detail.hpp>
#include <boost/python/object/instance.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace bp = boost::python;

namespace tolva {

namespace {

/// What a cut script object holds: nothing, and it says so.
class EndedHolder : public HandleLifeHolder {
public:
    EndedHolder()
        : HandleLifeHolder(std::make_shared<const bool>(false))
    {
    }

    void* holds(bp::type_info type, bool) override
    {
        GoneHandles::_noteRefusal(this, type);
        return nullptr;
    }
};

/// Plain values keep working in every life: they hold no part of an engine. (The geometries,
/// bodies, joints and sounds of the value types module are parts of the physics and sound layers.)
bool isPlainValue(PyObject* base)
{
    PyObject* module = PyObject_GetAttrString(base, "__module__");
    PyObject* name = PyObject_GetAttrString(base, "__name__");
    const char* moduleText = module && PyUnicode_Check(module) ? PyUnicode_AsUTF8(module) : nullptr;
    const char* nameText = name && PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    const bool plain = moduleText && nameText
        && (std::strcmp(moduleText, "TolvaValues.Ogre") == 0 || std::strcmp(moduleText, "TolvaValues.OIS") == 0
            || (std::strcmp(moduleText, "TolvaValues.ode") == 0 && std::strcmp(nameText, "Mass") == 0));
    Py_XDECREF(name);
    Py_XDECREF(module);
    PyErr_Clear();
    return plain;
}

bool isPlainValue(PyTypeObject* type)
{
    PyObject* order = type->tp_mro;
    for (Py_ssize_t index = 0; order && index < PyTuple_GET_SIZE(order); ++index) {
        if (isPlainValue(PyTuple_GET_ITEM(order, index))) {
            return true;
        }
    }
    return false;
}

/// Destroys what the script object holds (its own engine object with it, if it made one) and
/// leaves it a holder that refuses every use. Returns whether it held anything.
bool cut(PyObject* object)
{
    auto* instance = reinterpret_cast<bp::objects::instance<>*>(object);
    if (!instance->objects || dynamic_cast<EndedHolder*>(instance->objects)) {
        return false;
    }
    // Taken off the object first: what the destruction runs (finalisers, listeners) finds an
    // object that holds nothing.
    ScriptOwners::forget(object);
    bp::instance_holder* holders = instance->objects;
    instance->objects = nullptr;
    void* memory = bp::instance_holder::allocate(object, offsetof(bp::objects::instance<>, storage), sizeof(EndedHolder));
    (new (memory) EndedHolder())->install(object);
    for (bp::instance_holder *holder = holders, *next = nullptr; holder; holder = next) {
        next = holder->next();
        void* storage = dynamic_cast<void*>(holder);
        holder->~instance_holder();
        bp::instance_holder::deallocate(object, storage);
    }
    return true;
}

} // namespace

void EndedEngineHandles::cutLoose()
{
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    // Every owner of an engine object first, also one that no collection lists now: a collection
    // running in a thread holds the garbage it found apart while the finalisers of that garbage
    // run, and the thread may let such an object go in the next life. One being deleted already
    // (none of its references left) is not brought back.
    std::vector<PyObject*> owners = ScriptOwners::getOwners();
    owners.erase(std::remove_if(owners.begin(), owners.end(), [](PyObject* owner) { return Py_REFCNT(owner) == 0; }),
        owners.end());
    for (PyObject* owner : owners) {
        Py_INCREF(owner);
    }
    for (PyObject* owner : owners) {
        cut(owner);
        PyErr_Clear();
    }
    for (PyObject* owner : owners) {
        Py_DECREF(owner);
    }
    PyTypeObject* instanceClass = reinterpret_cast<PyTypeObject*>(bp::objects::class_type().get());
    // A destruction may run scripts' finalisers that make or keep more: a few rounds take those.
    for (int round = 0; round < 4; ++round) {
        PyObject* gc = PyImport_ImportModule("gc");
        PyObject* objects = gc ? PyObject_CallMethod(gc, "get_objects", nullptr) : nullptr;
        Py_XDECREF(gc);
        if (!objects || !PyList_Check(objects)) {
            Py_XDECREF(objects);
            PyErr_Clear();
            break;
        }
        bool cutAny = false;
        for (Py_ssize_t index = 0; index < PyList_GET_SIZE(objects); ++index) {
            PyObject* object = PyList_GET_ITEM(objects, index);
            if (PyObject_TypeCheck(object, instanceClass) && !isPlainValue(Py_TYPE(object))) {
                cutAny = cut(object) || cutAny;
                PyErr_Clear();
            }
        }
        Py_DECREF(objects);
        if (!cutAny) {
            break;
        }
    }
    PyErr_Restore(type, value, traceback);
}

} // namespace tolva
