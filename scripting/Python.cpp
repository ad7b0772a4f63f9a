#include "scripting/Python.h"

#include "core/Engine.h"
#include "core/Exceptions.h"
#include "core/FileReplacement.h"
#include "core/Log.h"
#include "core/ToString.h"
#include "core/LogLine.h"
#include "game/GameFactory.h"
#include "scripting/support/EndedEngineHandles.h"
#include "scripting/support/MainThreadGate.h"
#include "scripting/support/PendingError.h"
#include "scripting/support/RunningScript.h"
#include "scripting/support/ScriptKeepAlive.h"
#include "scripting/support/ScriptOutput.h"
#include "scripting/support/ScriptOwnedHandles.h"
#include "scripting/support/ScriptSlotReference.h"
#include "scripting/TolvaEngineModule.h"
#include "scripting/values/ValuesModule.h"

#include <OgreLogManager.h>

#include <boost/python.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

namespace bp = boost::python;

namespace tolva {

namespace {

// Collects what scripts print while initialise() sets up the real output, so that a failure
// there can still report everything printed so far.
const char* const OUTPUT_BUFFER_SCRIPT = "class OutputBuffer:\n"
                                         "  def __init__(self):\n"
                                         "    self.buffer = []\n"
                                         "  def getCompleteOutput(self):\n"
                                         "    return \"\".join(self.buffer)\n"
                                         "  def getLatestOutput(self):\n"
                                         "    if len(self.buffer) == 0:\n"
                                         "      return \"\"\n"
                                         "    else:\n"
                                         "      return self.buffer[len(self.buffer) - 1]\n"
                                         "  def write(self, output):\n"
                                         "    self.buffer.append(output)\n";

Log* getEngineLog()
{
    Engine* engine = Singleton<Engine>::getInstance();
    return engine ? engine->getLog() : nullptr;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

/// Lets a stop signal reach a script as the interpreter's own KeyboardInterrupt: the interpreter
/// raises one only where its own table names default_int_handler for SIGINT. Setting that entry
/// also installs the interpreter's process handler, which the engine's own (StopSignals) replaces
/// again at once.
void raiseKeyboardInterruptOnStop()
{
    struct sigaction own = {};
    sigaction(SIGINT, nullptr, &own);
    PyObject* module = PyImport_ImportModule("signal");
    PyObject* handler = module ? PyObject_GetAttrString(module, "default_int_handler") : nullptr;
    PyObject* result = handler ? PyObject_CallMethod(module, "signal", "iO", SIGINT, handler) : nullptr;
    Py_XDECREF(result);
    Py_XDECREF(handler);
    Py_XDECREF(module);
    PyErr_Clear();
    sigaction(SIGINT, &own, nullptr);
}

/// Waits for the script threads and runs the atexit functions, as the interpreter's end would;
/// the atexit functions are forgotten once run. Errors are reported by the interpreter itself,
/// as at its end.
void runExitFunctions()
{
    const PendingError pending;
    // Only a script that started threads has imported the module.
    PyObject* name = PyUnicode_FromString("threading");
    PyObject* threading = name ? PyImport_GetModule(name) : nullptr;
    Py_XDECREF(name);
    if (threading) {
        // Not threading._shutdown: that stops the main thread's record for good, and the
        // interpreter goes on for the next engine.
        PyObject* code = Py_CompileString("for thread in threading.enumerate():\n"
                                          "    if thread is not threading.main_thread() and not thread.daemon:\n"
                                          "        thread.join()\n",
            "<end of the scripts>", Py_file_input);
        PyObject* space = code ? PyDict_New() : nullptr;
        if (space && PyDict_SetItemString(space, "threading", threading) == 0
            && PyDict_SetItemString(space, "__builtins__", PyEval_GetBuiltins()) == 0) {
            PyObject* result = PyEval_EvalCode(code, space, space);
            if (!result) {
                PyErr_Print();
            }
            Py_XDECREF(result);
        }
        Py_XDECREF(space);
        Py_XDECREF(code);
        Py_DECREF(threading);
    }
    PyErr_Clear();
    if (PyObject* atexit = PyImport_ImportModule("atexit")) {
        PyObject* result = PyObject_CallMethod(atexit, "_run_exitfuncs", nullptr);
        Py_XDECREF(result);
        Py_DECREF(atexit);
    }
    PyErr_Clear();
}

/// Takes note of the interpreter as it is before any script ran, and returns the function that
/// puts it back so: the modules the scripts imported (other than the interpreter's own library
/// and the built-in modules) are forgotten and their namespaces emptied, as the interpreter's end
/// empties them, so that their objects go and their finalisers run; "__main__", the built-in
/// names, the module path and the standard streams are put back as they were. The library's
/// modules stay loaded: their functions are still in use by the interpreter itself (codecs, for
/// one), and the built-in modules of the engine can be set up only once.
const char* const CLEAN_STATE_SCRIPT = R"(
import builtins, gc, site, sys, sysconfig

def _note():
    main = sys.modules['__main__']
    library = {sysconfig.get_paths()[key] for key in ('stdlib', 'platstdlib', 'purelib', 'platlib')}
    library.update(site.getsitepackages())
    library = tuple(path.rstrip('/') + '/' for path in library)
    kept = set(sys.modules)
    stored = (dict(main.__dict__), dict(builtins.__dict__), list(sys.path), list(sys.meta_path),
              list(sys.path_hooks), sys.stdout, sys.stderr, sys.excepthook, sys.displayhook)

    def keeps(name, module):
        top = name.partition('.')[0]
        if name in kept or top in sys.builtin_module_names or top in sys.stdlib_module_names:
            return True
        origin = getattr(getattr(module, '__spec__', None), 'origin', None) or getattr(module, '__file__', None)
        return isinstance(origin, str) and origin.startswith(library)

    def empty(space):
        # As the interpreter's end does: names with one underscore first, then the rest.
        for first in (True, False):
            for key in list(space):
                if key == '__builtins__' or not isinstance(key, str):
                    continue
                if not first or (key.startswith('_') and not key.startswith('__')):
                    space[key] = None

    def forget():
        forgotten = [(name, module) for name, module in list(sys.modules.items()) if not keeps(name, module)]
        for name, module in forgotten:
            del sys.modules[name]
        for name, module in forgotten:
            space = getattr(module, '__dict__', None)
            if isinstance(space, dict):
                empty(space)

    def rearm_library():
        # The exit functions switched weakref.finalize off for good and forgot the library's own
        # registrations; every life runs its finalisers and its exit functions as the first did.
        weakref = sys.modules.get('weakref')
        if weakref is not None:
            weakref.finalize._shutdown = False
            weakref.finalize._registered_with_atexit = False
        logging = sys.modules.get('logging')
        if logging is not None:
            import atexit
            atexit.register(logging.shutdown)

    def restore():
        rearm_library()
        for name in ('last_type', 'last_value', 'last_traceback'):
            if hasattr(sys, name):
                delattr(sys, name)
        forget()
        empty(main.__dict__)
        main.__dict__.clear()
        main.__dict__.update(stored[0])
        for key in [key for key in builtins.__dict__ if key not in stored[1]]:
            del builtins.__dict__[key]
        builtins.__dict__.update(stored[1])
        sys.path[:] = stored[2]
        sys.meta_path[:] = stored[3]
        sys.path_hooks[:] = stored[4]
        sys.path_importer_cache.clear()
        sys.stdout, sys.stderr, sys.excepthook, sys.displayhook = stored[5:]
        restore_engine()
        gc.collect()
        gc.collect()
        del gc.garbage[:]

    return restore

# The engine's built-in modules can be set up only once: what scripts set on them and on their
# classes is taken back at every end. (object, its namespace as noted) by id.
_engine_spaces = {}

def note_engine(names):
    for name in names:
        module = sys.modules.get(name)
        pending = [module] if module is not None and id(module) not in _engine_spaces else []
        while pending:
            item = pending.pop()
            if id(item) in _engine_spaces:
                continue
            _engine_spaces[id(item)] = (item, dict(item.__dict__))
            for value in list(item.__dict__.values()):
                if isinstance(value, type(sys)) and value.__name__.startswith(name + '.'):
                    pending.append(value)
                elif isinstance(value, type) and str(getattr(value, '__module__', '')).split('.')[0] == name:
                    pending.append(value)

def restore_engine():
    missing = object()
    for item, stored in list(_engine_spaces.values()):
        space = item.__dict__
        for key in [key for key in space if key not in stored]:
            try:
                delattr(item, key)
            except (AttributeError, TypeError):
                pass
        for key, value in stored.items():
            if space.get(key, missing) is not value:
                try:
                    setattr(item, key, value)
                except (AttributeError, TypeError):
                    pass

restore = _note()
)";

/// The function that puts the interpreter back as it was before any script ran; made when the
/// interpreter starts, and living as long as it.
PyObject* gRestoreCleanState = nullptr;
/// The function that notes the engine's built-in modules as they are before any script ran.
PyObject* gNoteEngineModules = nullptr;

void noteCleanState()
{
    PyObject* space = PyDict_New();
    PyObject* code = space ? Py_CompileString(CLEAN_STATE_SCRIPT, "<start of the scripts>", Py_file_input) : nullptr;
    PyObject* result = nullptr;
    if (code && PyDict_SetItemString(space, "__builtins__", PyEval_GetBuiltins()) == 0) {
        result = PyEval_EvalCode(code, space, space);
    }
    if (result) {
        gRestoreCleanState = PyDict_GetItemString(space, "restore");
        Py_XINCREF(gRestoreCleanState);
        gNoteEngineModules = PyDict_GetItemString(space, "note_engine");
        Py_XINCREF(gNoteEngineModules);
    }
    Py_XDECREF(result);
    Py_XDECREF(code);
    Py_XDECREF(space);
    if (!gRestoreCleanState) {
        PyErr_Clear();
        throw InitialisationException("Could not note the Python interpreter's state before the scripts.");
    }
}

/// Imports the game's module too, so that it is noted before a script can change it.
void noteEngineModules()
{
    if (!gNoteEngineModules) {
        return;
    }
    const std::string game = GameFactory::getGameName();
    PyObject* imported = PyImport_ImportModule(game.c_str());
    Py_XDECREF(imported);
    PyErr_Clear();
    PyObject* result = PyObject_CallFunction(gNoteEngineModules, "((sss))", "TolvaValues", "TolvaEngine", game.c_str());
    if (!result) {
        PyErr_Print();
    }
    Py_XDECREF(result);
}

void restoreCleanState()
{
    const PendingError pending;
    PyObject* result = gRestoreCleanState ? PyObject_CallNoArgs(gRestoreCleanState) : nullptr;
    if (!result) {
        PyErr_Print();
    }
    Py_XDECREF(result);
    PyErr_Clear();
}

/// Starts the interpreter with the built-in modules of the engine and the game, once a process:
/// the built-in modules cannot be set up again in a second interpreter without keeping what the
/// first one made for ever, so every engine of a restart starts its scripts afresh in the one
/// interpreter instead.
void startInterpreter(const std::string& programPath)
{
    if (PyImport_AppendInittab("TolvaEngine", &PyInit_TolvaEngine) == -1) {
        throw InitialisationException("Could not install tolva module in Python initialisation table.");
    }
    if (PyImport_AppendInittab("TolvaValues", &PyInit_TolvaValues) == -1) {
        throw InitialisationException("Could not install the value types module in Python initialisation table.");
    }
    GameFactory::registerPythonModules();

    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // Ctrl-C keeps ending the program instead of becoming a KeyboardInterrupt nobody handles.
    config.install_signal_handlers = 0;
    PyStatus status = PyConfig_SetBytesString(&config, &config.program_name, programPath.c_str());
    if (!PyStatus_Exception(status)) {
        status = Py_InitializeFromConfig(&config);
    }
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        throw InitialisationException(std::string("Could not start the Python interpreter: ")
            + (status.err_msg ? status.err_msg : "unknown error") + ".");
    }
    raiseKeyboardInterruptOnStop();
    noteCleanState();
}

} // namespace

Python::Python(const std::string& programPath)
    : mOutputToBuffer(false)
    , mOutputBuffer(nullptr)
    , mMainDictionary(nullptr)
{
    if (!Py_IsInitialized()) {
        // An interpreter that someone else ended took its objects with it.
        gRestoreCleanState = nullptr;
        gNoteEngineModules = nullptr;
        ScriptOutput::forget();
        startInterpreter(programPath);
    }
    MainThreadGate::setMainThread();
    ScriptSlotReference::allowConnecting();
    ScriptKeepAlive::allowKeeping();
}

Python::~Python()
{
    // This engine's log goes soon after; what the end prints reaches the process's own streams.
    MainThreadGate::writeKept();
    ScriptOutput::disconnect();
    // An engine that failed between initialise and shutdown still holds these; once the scripts
    // are gone they could not be released any more.
    delete mOutputBuffer;
    delete mMainDictionary;
    // The end of the scripts would run the atexit functions, which may connect script slots to
    // signals that outlive it. They run here instead, as the interpreter would run them (after
    // the script threads have ended), and every script slot is released after them.
    runExitFunctions();
    MainThreadGate::handOver();
    ScriptSlotReference::releaseAll();
    // Script listeners the engine still holds go while they can still be released.
    ScriptKeepAlive::releaseAll();
    // The scripts' modules and names go, with their objects, before the modules of the engine
    // that those objects may use.
    restoreCleanState();
    // What scripts kept beyond their end (in a library module, a thread) lets go of this engine
    // while its modules still run; no script can reach a holder handle after that.
    EndedEngineHandles::cutLoose();
    ScriptOwnedHandles::releaseAll();
    MainThreadGate::handOver();
}

void Python::initialise()
{
    try {
        PyObject* mainModule = PyImport_AddModule("__main__");
        if (!mainModule) {
            bp::throw_error_already_set();
        }
        bp::object module(bp::handle<>(bp::borrowed(mainModule)));
        mMainDictionary = new bp::object(module.attr("__dict__"));
    } catch (const bp::error_already_set&) {
        throw ScriptingException("Failed to created main python dictionary.");
    }

    executeStatement(OUTPUT_BUFFER_SCRIPT);
    bool haveBuffer = false;
    try {
        bp::object buffer = getGlobal("OutputBuffer")();
        mOutputBuffer = new bp::object(buffer);
        haveBuffer = true;
    } catch (const bp::error_already_set&) {
        PyErr_Clear();
        logLine("Failed to import debug module.");
    }
    if (haveBuffer) {
        bp::object sys;
        try {
            sys = bp::import("sys");
        } catch (const bp::error_already_set&) {
            PyErr_Clear();
            logLine("Failed to import the system module.");
        }
        if (!sys.is_none()) {
            try {
                sys.attr("stdout") = *mOutputBuffer;
                sys.attr("stderr") = *mOutputBuffer;
                mOutputToBuffer = true;
            } catch (const bp::error_already_set&) {
                PyErr_Clear();
                logLine("Failed to install the debug output buffer");
            }
        }
    }

    bp::object os = bp::import("os");
    bp::object sys = bp::import("sys");
    sys.attr("path").attr("append")(os.attr("path").attr("abspath")("."));

    // The outside libraries' value types first: engine members that take or return them work in
    // every script from then on, whether or not the script imports them itself.
    try {
        bp::import("TolvaValues");
    } catch (const bp::error_already_set&) {
        throw ScriptingException("Failed to import the value types module.");
    }
    try {
        bp::import("TolvaEngine");
    } catch (const bp::error_already_set&) {
        throw ScriptingException("Failed to import the main engine scripting module.");
    }
    MainThreadGate::install();

    noteEngineModules();

    try {
        connectToPythonOutput();
    } catch (const bp::error_already_set&) {
        throw ScriptingException("Failed to redirect python output pipes.");
    }
    mOutputToBuffer = false;
}

void Python::frame(float) { }

void Python::shutdown()
{
    MainThreadGate::handOver();
    if (mOutputBuffer) {
        delete mOutputBuffer;
        mOutputBuffer = nullptr;
    }
    try {
        disconnectFromPythonOutput();
    } catch (const bp::error_already_set&) {
        // The error stays pending; nothing can print it any more.
    }
    if (mMainDictionary) {
        PyDict_Clear(mMainDictionary->ptr());
        delete mMainDictionary;
        mMainDictionary = nullptr;
    }
}

bp::object Python::executeStatement(const std::string& statement)
{
    try {
        bp::object& dictionary = getMainDictionary();
        // The source is handed on as a C string, which would end at the first NUL byte: the
        // statement would run only in part and report success.
        if (statement.find('\0') != std::string::npos) {
            PyErr_SetString(PyExc_ValueError, "source code string cannot contain null bytes");
            bp::throw_error_already_set();
        }
        const RunningScript running;
        return bp::exec(statement.c_str(), dictionary, dictionary);
    } catch (const bp::error_already_set&) {
        throw ScriptingException("Execution failed on statement: " + ToString(statement) + ".");
    }
}

bp::object Python::executeFile(const std::string& path)
{
    try {
        bp::import("TolvaEngine");
        std::string source;
        {
            std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
            if (!file) {
                PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
                bp::throw_error_already_set();
            }
            char block[65536];
            std::size_t count = 0;
            while ((count = std::fread(block, 1, sizeof(block), file.get())) > 0) {
                source.append(block, count);
            }
            if (std::ferror(file.get())) {
                PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
                bp::throw_error_already_set();
            }
        }
        // Compiled from bytes, so a coding declaration in the file is honoured and the traceback
        // names the file.
        bp::object bytes(bp::handle<>(PyBytes_FromStringAndSize(source.data(), source.size())));
        bp::object fileName(bp::handle<>(PyUnicode_DecodeFSDefaultAndSize(path.data(), path.size())));
        bp::object code = bp::import("builtins").attr("compile")(bytes, fileName, "exec", 0, true);
        bp::object& dictionary = getMainDictionary();
        const RunningScript running;
        return bp::object(bp::handle<>(PyEval_EvalCode(code.ptr(), dictionary.ptr(), dictionary.ptr())));
    } catch (const bp::error_already_set&) {
        throw ScriptingException("Execution failed for file " + ToString(path) + ".");
    }
}

bp::object Python::importModule(const std::string& name)
{
    try {
        const RunningScript running;
        return bp::import(bp::str(name.data(), name.size()));
    } catch (const bp::error_already_set&) {
        throw ScriptingException("Failed to import module " + ToString(name) + ".");
    }
}

bp::object Python::getGlobal(const std::string& name)
{
    return getMainDictionary().attr("__getitem__")(bp::str(name.data(), name.size()));
}

void Python::clear()
{
    PyDict_Clear(getMainDictionary().ptr());
}

std::string Python::getErrorString()
{
    if (!PyErr_Occurred()) {
        return std::string();
    }
    Log* log = getEngineLog();
    if (!mOutputToBuffer && log) {
        log->mark();
    }
    if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
        // PyErr_Print would end the process here, before the engine could shut down and save.
        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        if (traceback && value) {
            PyException_SetTraceback(value, traceback);
        }
        PyErr_Display(type, value, traceback);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        PyErr_Clear();
    } else {
        PyErr_Print();
    }
    if (!mOutputToBuffer) {
        return log ? log->getMarkerOutput() : std::string();
    }
    try {
        return bp::extract<std::string>(mOutputBuffer->attr("getCompleteOutput")())();
    } catch (const bp::error_already_set&) {
        PyErr_Clear();
        return "The output returned is not string-convertible.";
    }
}

void Python::connectToPythonOutput()
{
    bp::object sys = bp::import("sys");
    bp::object output(bp::handle<>(ScriptOutput::standardOutput()));
    bp::object error(bp::handle<>(ScriptOutput::standardError()));
    sys.attr("stdout") = output;
    sys.attr("stderr") = error;
    ScriptOutput::connect(getEngineLog());
}

void Python::disconnectFromPythonOutput()
{
    ScriptOutput::disconnect();
}

bp::object& Python::getMainDictionary()
{
    if (!mMainDictionary) {
        throw IllegalStateException("The interpreter's main namespace is not available.");
    }
    return *mMainDictionary;
}

template <>
void Python::pickleObject<bp::tuple>(const std::string& fileName, const bp::tuple& value)
{
    FileReplacement replacement(fileName);
    bp::object file;
    try {
        if (!replacement.create()) {
            PyErr_SetFromErrnoWithFilename(PyExc_OSError, fileName.c_str());
            bp::throw_error_already_set();
        }
        const std::string& temporaryName = replacement.getTemporaryPath();
        bp::object path(bp::handle<>(PyBytes_FromStringAndSize(temporaryName.data(), temporaryName.size())));
        file = bp::import("builtins").attr("open")(path, "wb");
        bp::import("pickle").attr("dump")(value, file, 2);
        bp::object closed(bp::handle<>(PyObject_CallMethod(file.ptr(), "close", "()")));
        file = bp::object();
        if (!replacement.commit()) {
            PyErr_SetFromErrnoWithFilename(PyExc_OSError, fileName.c_str());
            bp::throw_error_already_set();
        }
    } catch (const bp::error_already_set&) {
        if (!file.is_none()) {
            // Closed before the replacement removes the incomplete copy; the file that was there
            // stays as it was.
            PendingError error;
            PyObject* closed = PyObject_CallMethod(file.ptr(), "close", "()");
            Py_XDECREF(closed);
            PyErr_Clear();
            file = bp::object();
        }
        throw ScriptingException("Failed to pickle object to file: " + ToString(fileName) + ".");
    }
}

namespace {

// Reads pickles of plain data only. Unpickling ordinarily imports and calls whatever the data
// names, so a file could run any code; here the only names the data may use are the two that
// Python 3 itself writes for a byte string in protocol 2, each accepting only the arguments
// Python writes, and the value must consist of tuples, lists, dictionaries, sets, frozensets,
// None, numbers, booleans, text, byte strings and byte arrays (data a file may carry beyond what
// its reader looks at). Sets and byte arrays have opcodes of their own in the newer protocols and
// read without naming anything; written as the older protocols write them they name their class,
// and stay refused.
// Byte strings of files written by older versions stay bytes ("encoding"), so names read back
// exactly.
// Reading a dictionary key or a set element hashes it, and hashing a tuple hashes every tuple
// inside it, recursively with no depth guard and once for every path to a shared one: a key nested
// deep enough overflows the stack, and one built of shared halves would take longer than anyone
// waits. An integer is hashed digit by digit each time it is used, so one huge integer that the
// file names again and again as a key costs its size every time. So the unpickler is the
// interpreter's own Python one, whose steps can be watched, and each key and element is measured
// before it is hashed: tuples nested more deeply than any real file nests them, or more hashing in
// one file than any real file needs (a step per tuple element, per 30 bits of an integer, per four
// characters of text the first time it is hashed), refuse the file. So do more keys of one hash
// in one container than any real file gives it: each new one is compared with all before it.
const char* const RESTRICTED_UNPICKLER_SCRIPT = R"(
import _codecs
import io
import pickle
import re
import struct

def _latin1_bytes(text, encoding):
    if type(text) is not str or encoding != 'latin1':
        raise pickle.UnpicklingError('refused: a byte string not written as Python writes one')
    return _codecs.encode(text, 'latin1')

def _empty_bytes(*arguments):
    if arguments:
        raise pickle.UnpicklingError('refused: a byte string not written as Python writes one')
    return b''

_GLOBALS = {
    ('_codecs', 'encode'): _latin1_bytes,
    ('__builtin__', 'bytes'): _empty_bytes,
    ('builtins', 'bytes'): _empty_bytes,
}
_DATA_TYPES = (int, bool, float, str, bytes, bytearray, type(None))
_CONTAINER_TYPES = (tuple, list, dict, set, frozenset)

_KEY_NESTING = 100
_HASHING_BUDGET = 1000000
_SHARED_HASH = 64

class _Unpickler(pickle._Unpickler):
    dispatch = dict(pickle._Unpickler.dispatch)

    def __init__(self, file, **options):
        super().__init__(file, **options)
        # id -> (the tuple, or the text, byte string or frozenset whose hash is now made, kept
        # alive so that its id stays its own; nesting; steps of hashing it again)
        self._measured = {}
        self._budget = _HASHING_BUDGET
        # (id of a container, a hash) -> [the container, distinct keys of that hash it received]
        self._shared = {}

    def find_class(self, module, name):
        try:
            return _GLOBALS[(module, name)]
        except KeyError:
            raise pickle.UnpicklingError('refused: the data names %s.%s' % (module, name)) from None

    def _measure(self, keys):
        # Walked from the top, so that a key nested too deep is refused as soon as the walk is
        # that deep, however much deeper it goes.
        measured = self._measured
        for key in keys:
            if type(key) is not tuple:
                self._charge(*self._leaf_cost(key))
                continue
            pending = [(key, 1, False)]
            while pending:
                item, depth, inside_done = pending.pop()
                known = measured.get(id(item))
                if (known[1] if known else 1) + depth - 1 > _KEY_NESTING:
                    raise pickle.UnpicklingError(
                        'refused: a key or set element nests tuples more than %d deep' % _KEY_NESTING)
                if known:
                    continue
                if not inside_done:
                    pending.append((item, depth, True))
                    pending.extend((inner, depth + 1, False) for inner in item if type(inner) is tuple)
                    continue
                nesting, hashed, first = 1, 1, 0
                for inner in item:
                    if type(inner) is tuple:
                        nesting = max(nesting, measured[id(inner)][1] + 1)
                        hashed += measured[id(inner)][2]
                    else:
                        once, each = self._leaf_cost(inner)
                        first += once
                        hashed += each
                measured[id(item)] = (item, nesting, min(hashed, _HASHING_BUDGET + 1))
                self._charge(first, 0)
            self._charge(0, measured[id(key)][2])

    def _leaf_cost(self, item):
        # (steps of the first hashing only, steps of every hashing) of a key or element that is no
        # tuple. An integer is hashed digit by digit every time; text, byte strings and frozensets
        # keep their hash once it is made.
        kind = type(item)
        if kind is int:
            return 0, 1 + item.bit_length() // 30
        if kind is str or kind is bytes or kind is frozenset:
            if id(item) in self._measured:
                return 0, 1
            self._measured[id(item)] = (item, 0, 1)
            return (len(item) if kind is frozenset else len(item) // 4), 1
        return 0, 1

    def _charge(self, first, each):
        self._budget -= first + each
        if self._budget < 0:
            raise pickle.UnpicklingError(
                'refused: hashing the keys and set elements would take more than %d steps' % _HASHING_BUDGET)

    def _spread(self, target, keys):
        # A dictionary or set compares a key with those of equal hash one by one, so keys that
        # share a hash (integers a multiple of 2**61 - 1 apart do) cost the square of their
        # number: the distinct keys of one hash that one container receives are counted. A
        # container made by the opcode itself has no keys yet.
        shared = self._shared
        lookup = type(target) is dict or type(target) is set
        # Keys given again in one opcode are no new keys either; finding them here costs no more
        # than in the container, as the count stops long chains.
        given = set()
        for key in keys:
            if key in given or (lookup and key in target):
                continue
            given.add(key)
            slot = (id(target), hash(key))
            entry = shared.get(slot)
            if entry is None:
                # The container is kept, so that its id stays its own.
                shared[slot] = [target, 1]
            else:
                entry[1] += 1
                if entry[1] > _SHARED_HASH:
                    raise pickle.UnpicklingError(
                        'refused: more than %d keys or set elements of one container share a hash' % _SHARED_HASH)

    def _load_setitem(self):
        self._measure(self.stack[-2:-1])
        self._spread(self.stack[-3], self.stack[-2:-1])
        pickle._Unpickler.load_setitem(self)

    def _load_setitems(self):
        self._measure(self.stack[0::2])
        self._spread(self.metastack[-1][-1], self.stack[0::2])
        pickle._Unpickler.load_setitems(self)

    def _load_dict(self):
        self._measure(self.stack[0::2])
        self._spread(object(), self.stack[0::2])
        pickle._Unpickler.load_dict(self)

    def _load_additems(self):
        self._measure(self.stack)
        self._spread(self.metastack[-1][-1], self.stack)
        pickle._Unpickler.load_additems(self)

    def _load_frozenset(self):
        self._measure(self.stack)
        self._spread(object(), self.stack)
        pickle._Unpickler.load_frozenset(self)

    dispatch[pickle.SETITEM[0]] = _load_setitem
    dispatch[pickle.SETITEMS[0]] = _load_setitems
    dispatch[pickle.DICT[0]] = _load_dict
    dispatch[pickle.ADDITEMS[0]] = _load_additems
    dispatch[pickle.FROZENSET[0]] = _load_frozenset

# What the Python reader's steps raise on damaged data (a stack emptied, a short read, an
# unknown opcode): reported as the reader written in C reports damage.
_DAMAGE = (IndexError, KeyError, TypeError, ValueError, AttributeError, struct.error)

# Opcodes that take no argument or one of a fixed width, and build plain values without hashing
# anything: marks, pops, numbers, None and booleans, tuples, lists, empty dictionaries and sets,
# and the memo, whose indexes stay below 2**22 (the reader written in C sizes its memo by the
# largest index stored), then frames, which only group the opcodes. Each opcode starts one
# alternative only, so the run is matched without backtracking (and without keeping its steps).
_FIXED_RUN = re.compile(
    rb'(?:[()012N\x88\x89t\x85\x86\x87\]ael}\x8f\x94]|[Khq\x80].|M..|[Jj]....|r..[\x00-\x3f]\x00'
    rb'|[G\x95]........)*+', re.DOTALL)
# Opcodes followed by a length of this many bytes and then that many bytes: text, byte strings,
# byte arrays and long integers.
_SIZED = {0x8c: 1, 0x58: 4, 0x8d: 8, 0x43: 1, 0x42: 4, 0x8e: 8, 0x55: 1, 0x54: 4, 0x8a: 1, 0x8b: 4, 0x96: 8}

def _only_plain_opcodes(data):
    # Whether the opcodes up to the first STOP are all of the two kinds above. Such data names
    # nothing, hashes nothing and builds nothing but plain values, so the interpreter's own reader,
    # written in C and many times faster, can read it; any other data is read step by step.
    end = len(data)
    at = 0
    while True:
        at = _FIXED_RUN.match(data, at).end()
        if at >= end:
            return False
        opcode = data[at]
        if opcode == 0x2e:
            return True
        width = _SIZED.get(opcode)
        if width is None or at + 1 + width > end:
            return False
        at += 1 + width + int.from_bytes(data[at + 1:at + 1 + width], 'little')

class _PlainUnpickler(pickle.Unpickler):
    def find_class(self, module, name):
        raise pickle.UnpicklingError('refused: the data names %s.%s' % (module, name))

def loads(data):
    plain = _only_plain_opcodes(data)
    try:
        if plain:
            value = _PlainUnpickler(io.BytesIO(data), encoding='bytes').load()
        else:
            value = _Unpickler(io.BytesIO(data), encoding='bytes').load()
    except _DAMAGE as error:
        raise pickle.UnpicklingError('damaged data (%s: %s)' % (type(error).__name__, error)) from None
    if not isinstance(value, tuple):
        raise TypeError('the pickled value is a %s, not a tuple' % type(value).__name__)
    if plain:
        return value
    seen = set()
    pending = [value]
    while pending:
        item = pending.pop()
        if type(item) in _CONTAINER_TYPES:
            # A container shared through the memo is looked at once; a list or a dictionary may
            # even hold itself.
            if id(item) not in seen:
                seen.add(id(item))
                if type(item) is dict:
                    pending.extend(item.keys())
                    pending.extend(item.values())
                else:
                    pending.extend(item)
        elif type(item) not in _DATA_TYPES:
            raise pickle.UnpicklingError('refused: the data holds a %s' % type(item).__name__)
    return value
)";

/// The restricted unpickler's loads, made afresh in its own namespace: scripts cannot reach or
/// change it, and it belongs to the running interpreter (a restart starts another).
bp::object restrictedLoads()
{
    bp::dict space;
    space["__builtins__"] = bp::import("builtins");
    // Compiled under a name of its own, so that a traceback says where the refusal came from.
    bp::object code(
        bp::handle<>(Py_CompileString(RESTRICTED_UNPICKLER_SCRIPT, "<plain data unpickler>", Py_file_input)));
    bp::object done(bp::handle<>(PyEval_EvalCode(code.ptr(), space.ptr(), space.ptr())));
    return space["loads"];
}

} // namespace

template <>
bp::tuple Python::unpickleObject<bp::tuple>(const std::string& fileName)
{
    try {
        bp::object loads = restrictedLoads();
        const std::string data = Singleton<Engine>::getInstance()->getResourceData(fileName);
        bp::object bytes(bp::handle<>(PyBytes_FromStringAndSize(data.data(), data.size())));
        // loads returns a tuple or raises.
        return bp::tuple(bp::detail::new_reference(bp::incref(loads(bytes).ptr())));
    } catch (const bp::error_already_set&) {
        throw ScriptingException("Failed to unpickle object from file: " + ToString(fileName) + ".");
    }
}

} // namespace tolva
