#include "scripting/support/MainThreadGate.h"

#include "scripting/support/ScriptOutput.h"
#include "scripting/support/PendingError.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "scripting/support/ScriptKeepAlive.h"
#include "scripting/support/ScriptOwners.h"

#include <boost/python/make_function.hpp>
#include <boost/python/object/class_detail.hpp>
#include <boost/python/object/instance.hpp>

#include <pthread.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace bp = boost::python;

namespace tolva {

namespace {

pthread_t gMainThread = pthread_self();
ternaryfunc gLibraryCall = nullptr;
destructor gInstanceDealloc = nullptr;
/// The interpreter's finaliser of every class that defines __del__.
destructor gScriptFinaliser = nullptr;
PyTypeObject* gFunctionType = nullptr;
/// The class of every script object of a bound class.
PyTypeObject* gInstanceType = nullptr;
PyObject* gLogWrite = nullptr;
PyObject* gLogFlush = nullptr;

/// Never destroyed, like the interpreter they belong to: each holds a reference.
std::unordered_set<PyObject*>& getValueFunctions()
{
    static std::unordered_set<PyObject*>* functions = new std::unordered_set<PyObject*>;
    return *functions;
}

/// The members of every TolvaValues class: values are made at the interpreter's end too (a mass
/// of the physics layer's among them; it writes a warning into the log, so it stays on the main
/// thread).
std::unordered_set<PyObject*>& getValuesModuleFunctions()
{
    static std::unordered_set<PyObject*>* functions = new std::unordered_set<PyObject*>;
    return *functions;
}

std::unordered_set<PyTypeObject*>& getValueClasses()
{
    static std::unordered_set<PyTypeObject*>* classes = new std::unordered_set<PyTypeObject*>;
    return *classes;
}

// Read at every bound call: plain pointers, with no guard of a function's static to check first.
/// What other threads wrote, with the stream (1 standard output, 2 standard error) each went to.
std::vector<std::pair<int, std::string>>* const gWrites = new std::vector<std::pair<int, std::string>>;
/// An object another thread let go of: one reference keeps it from being deleted meanwhile. Its
/// finaliser too is still to run when it was let go before that had run.
struct Deferred {
    PyObject* object;
    bool finalise;
};
std::vector<Deferred>* const gDeferred = new std::vector<Deferred>;

std::vector<std::pair<int, std::string>>& getWrites()
{
    return *gWrites;
}

std::vector<Deferred>& getDeferred()
{
    return *gDeferred;
}

const char* const OTHER_THREAD = "The engine can only be called from its main thread.";
const char* const ENDING = "The interpreter is ending: no engine object can be made any more.";

typedef std::unordered_set<PyObject*> FunctionSet;

void noteFunction(PyObject* object, FunctionSet& into)
{
    if (object && Py_TYPE(object) == gFunctionType && into.insert(object).second) {
        Py_INCREF(object);
    }
}

void noteFunctionsOf(PyObject* space, FunctionSet& into)
{
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    for (Py_ssize_t position = 0; PyDict_Next(space, &position, &key, &value);) {
        noteFunction(value, into);
        if (PyObject_TypeCheck(value, &PyProperty_Type)) {
            for (const char* accessor : {"fget", "fset", "fdel"}) {
                PyObject* function = PyObject_GetAttrString(value, accessor);
                noteFunction(function, into);
                Py_XDECREF(function);
            }
        } else if (PyObject_TypeCheck(value, &PyStaticMethod_Type)) {
            PyObject* function = PyObject_GetAttrString(value, "__func__");
            noteFunction(function, into);
            Py_XDECREF(function);
        }
    }
    PyErr_Clear();
}

/// Every bound function a submodule of TolvaValues and its classes hold. A submodule of plain
/// values also gives its classes, whose objects any thread may let go.
void noteValueModule(const char* name, FunctionSet& into, bool plainValues)
{
    PyObject* module = PyImport_ImportModule(name);
    if (!module) {
        PyErr_Clear();
        return;
    }
    PyObject* space = PyModule_GetDict(module);
    noteFunctionsOf(space, into);
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    for (Py_ssize_t position = 0; PyDict_Next(space, &position, &key, &value);) {
        if (!PyType_Check(value)) {
            continue;
        }
        noteFunctionsOf(reinterpret_cast<PyTypeObject*>(value)->tp_dict, into);
        if (plainValues && getValueClasses().insert(reinterpret_cast<PyTypeObject*>(value)).second) {
            Py_INCREF(value);
        }
    }
    Py_DECREF(module);
}

PyObject* findLogMember(const char* name)
{
    PyObject* module = PyImport_ImportModule("TolvaEngine");
    PyObject* log = module ? PyObject_GetAttrString(module, "Log") : nullptr;
    PyObject* member = log && PyType_Check(log) ? PyDict_GetItemString(reinterpret_cast<PyTypeObject*>(log)->tp_dict, name)
                                                : nullptr;
    Py_XINCREF(member);
    Py_XDECREF(log);
    Py_XDECREF(module);
    PyErr_Clear();
    return member;
}

bool isValueObject(PyObject* object)
{
    PyObject* order = Py_TYPE(object)->tp_mro;
    for (Py_ssize_t index = 0; order && index < PyTuple_GET_SIZE(order); ++index) {
        if (getValueClasses().count(reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(order, index)))) {
            return true;
        }
    }
    return false;
}

/// Whether the function makes an engine object: a constructor or create member of a class that
/// is not one of TolvaValues.
bool makesEngineObject(PyObject* function)
{
    if (getValuesModuleFunctions().count(function)) {
        return false;
    }
    const PendingError pending;
    PyObject* name = PyObject_GetAttrString(function, "__name__");
    const char* text = name && PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    const bool makes = text && (std::string(text) == "__init__" || std::string(text).rfind("create", 0) == 0);
    Py_XDECREF(name);
    PyErr_Clear();
    return makes;
}

/// What the log's write does on the main thread, kept for it: the text of a str or bytes.
PyObject* keepWrite(PyObject* arguments, PyObject* keywords)
{
    if (!arguments || PyTuple_GET_SIZE(arguments) != 2 || (keywords && PyDict_GET_SIZE(keywords) != 0)) {
        PyErr_SetString(PyExc_TypeError, "write() takes one argument, the text");
        return nullptr;
    }
    PyObject* text = PyTuple_GET_ITEM(arguments, 1);
    if (PyUnicode_Check(text)) {
        Py_ssize_t size = 0;
        const char* data = PyUnicode_AsUTF8AndSize(text, &size);
        if (!data) {
            return nullptr;
        }
        getWrites().emplace_back(1, std::string(data, static_cast<std::size_t>(size)));
    } else if (PyBytes_Check(text)) {
        getWrites().emplace_back(1, std::string(PyBytes_AS_STRING(text), static_cast<std::size_t>(PyBytes_GET_SIZE(text))));
    } else {
        PyErr_Format(PyExc_TypeError, "write() argument must be str, not %s", Py_TYPE(text)->tp_name);
        return nullptr;
    }
    Py_RETURN_NONE;
}

void finaliseThroughGate(PyObject* object);

/// Makes a script subclass's finaliser wait for the main thread when another thread lets an object
/// of it go. Classes that define __del__ later on get the interpreter's finaliser again: each is
/// looked at whenever one of its objects is handed to a bound function.
void gateFinaliser(PyObject* object)
{
    PyTypeObject* type = Py_TYPE(object);
    if (type->tp_finalize == gScriptFinaliser && gScriptFinaliser && !isValueObject(object)) {
        type->tp_finalize = &finaliseThroughGate;
    }
}

/// The call on the main thread. A call that gave its first argument a holder of its own (a
/// constructor) made that script object the owner of an engine object, whether or not the call
/// raised afterwards (a call policy's error).
PyObject* callOnMainThread(PyObject* function, PyObject* arguments, PyObject* keywords)
{
    PyObject* self = PyTuple_GET_SIZE(arguments) > 0 ? PyTuple_GET_ITEM(arguments, 0) : nullptr;
    if (!self || !PyObject_TypeCheck(self, gInstanceType)) {
        return gLibraryCall(function, arguments, keywords);
    }
    gateFinaliser(self);
    bp::instance_holder* before = reinterpret_cast<bp::objects::instance<>*>(self)->objects;
    PyObject* result = gLibraryCall(function, arguments, keywords);
    if (reinterpret_cast<bp::objects::instance<>*>(self)->objects != before && !isValueObject(self)) {
        const PendingError pending;
        ScriptOwners::noteHolders(self, before);
    }
    return result;
}

PyObject* callThroughGate(PyObject* function, PyObject* arguments, PyObject* keywords)
{
    if (gWrites->empty() && gDeferred->empty() && pthread_equal(pthread_self(), gMainThread)
        && ScriptKeepAlive::isKeepingAllowed()) {
        return callOnMainThread(function, arguments, keywords);
    }
    if (!MainThreadGate::isMainThread()) {
        if (function == gLogWrite) {
            return keepWrite(arguments, keywords);
        }
        if (function == gLogFlush) {
            Py_RETURN_NONE;
        }
        if (!getValueFunctions().count(function)) {
            PyErr_SetString(PyExc_RuntimeError, OTHER_THREAD);
            return nullptr;
        }
    } else {
        if (!getWrites().empty() || !getDeferred().empty()) {
            MainThreadGate::handOver();
        }
        if (!ScriptKeepAlive::isKeepingAllowed() && makesEngineObject(function)) {
            PyErr_SetString(PyExc_RuntimeError, ENDING);
            return nullptr;
        }
        return callOnMainThread(function, arguments, keywords);
    }
    return gLibraryCall(function, arguments, keywords);
}

/// The deletion of every script object of a bound class ends here, after the interpreter has run
/// the finaliser of the object's script class. On another thread the object is kept alive (the
/// reference to its class that the interpreter gives up once this returns is taken back) and
/// deleted again on the main thread; the interpreter runs a finaliser once only, so that second
/// deletion does what is left: the binding library's, which reaches the engine.
void deallocThroughGate(PyObject* object)
{
    if (!MainThreadGate::isMainThread() && PyType_HasFeature(Py_TYPE(object), Py_TPFLAGS_HEAPTYPE)
        && !isValueObject(object)) {
        Py_SET_REFCNT(object, 1);
        Py_INCREF(Py_TYPE(object));
        getDeferred().push_back(Deferred{object, false});
        return;
    }
    ScriptOwners::forget(object);
    gInstanceDealloc(object);
}

/// The finaliser of a script subclass of an engine class (or of the class a collection finalises).
/// On another thread the object is kept alive: the interpreter sees it brought back and leaves it,
/// and the main thread runs the finaliser and the whole deletion after it.
void finaliseThroughGate(PyObject* object)
{
    if (!MainThreadGate::isMainThread()) {
        Py_INCREF(object);
        getDeferred().push_back(Deferred{object, true});
        return;
    }
    gScriptFinaliser(object);
}

/// What a thread let go of, on the main thread. The interpreter notes a collected object as
/// finalised before it asks for its finaliser: that one runs here. Any other runs, if it is still
/// due, as the last reference goes.
void deleteDeferred(const Deferred& deferred)
{
    PyObject* object = deferred.object;
    if (deferred.finalise && PyType_IS_GC(Py_TYPE(object)) && PyObject_GC_IsFinalized(object)) {
        gScriptFinaliser(object);
    }
    Py_DECREF(object);
}

void probe() {}

/// The finaliser the interpreter gives a class that defines __del__, taken from such a class.
destructor findScriptFinaliser()
{
    const char* const finalised = "class Finalised:\n    def __del__(self):\n        pass\n";
    PyObject* space = PyDict_New();
    PyObject* made = space ? PyRun_String(finalised, Py_file_input, space, space) : nullptr;
    PyObject* type = made ? PyDict_GetItemString(space, "Finalised") : nullptr;
    const destructor finaliser = type && PyType_Check(type) ? reinterpret_cast<PyTypeObject*>(type)->tp_finalize : nullptr;
    Py_XDECREF(made);
    Py_XDECREF(space);
    PyErr_Clear();
    return finaliser;
}

} // namespace

void MainThreadGate::install()
{
    const bp::object function = bp::make_function(&probe);
    PyTypeObject* functionType = Py_TYPE(function.ptr());
    if (functionType->tp_call == &callThroughGate) {
        return;
    }
    gFunctionType = functionType;
    for (const char* name : {"TolvaValues.Ogre", "TolvaValues.OIS"}) {
        noteValueModule(name, getValueFunctions(), true);
    }
    for (const char* name : {"TolvaValues.Ogre", "TolvaValues.OIS", "TolvaValues.CEGUI", "TolvaValues.al",
             "TolvaValues.ode"}) {
        noteValueModule(name, getValuesModuleFunctions(), false);
    }
    gLogWrite = findLogMember("write");
    gLogFlush = findLogMember("flush");
    gScriptFinaliser = findScriptFinaliser();
    gInstanceType = bp::objects::class_type().get();
    gInstanceDealloc = gInstanceType->tp_dealloc;
    gInstanceType->tp_dealloc = &deallocThroughGate;
    gLibraryCall = functionType->tp_call;
    functionType->tp_call = &callThroughGate;
}

void MainThreadGate::setMainThread()
{
    gMainThread = pthread_self();
}

bool MainThreadGate::isMainThread()
{
    return pthread_equal(pthread_self(), gMainThread) != 0;
}

void MainThreadGate::keepOutput(int stream, std::string text)
{
    getWrites().emplace_back(stream, std::move(text));
}

void MainThreadGate::writeKept()
{
    if (getWrites().empty() || !isMainThread()) {
        return;
    }
    // Writing runs no script code, but keeps to the order the texts came in.
    std::vector<std::pair<int, std::string>> writes;
    writes.swap(getWrites());
    for (const auto& [stream, text] : writes) {
        ScriptOutput::write(stream, text);
    }
}

void MainThreadGate::handOver()
{
    if (!isMainThread()) {
        return;
    }
    writeKept();
    const PendingError pending;
    // Deleting may run script code that lets other threads run and hand over more.
    while (!getDeferred().empty()) {
        std::vector<Deferred> deferred;
        deferred.swap(getDeferred());
        for (const Deferred& each : deferred) {
            deleteDeferred(each);
        }
        PyErr_Clear();
    }
}

} // namespace tolva
