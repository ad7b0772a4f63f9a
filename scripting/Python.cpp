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
#include "scripting/clean_state.py.h"
#include "scripting/plain_data_unpickler.py.h"
#include "scripting/values/ValuesModule.h"

#include <OgreLogManager.h>

#include <boost/python.hpp>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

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

/// How long the end of the scripts waits for their threads and threading's exit callbacks.
const double THREAD_END_SECONDS = 5.0;

/// The namespace of clean_state.py, made when the interpreter starts and living as long as it.
PyObject* gCleanState = nullptr;
/// How many statements of the engine's own run now (OwnStatements).
int gOwnStatements = 0;

/// Calls a function of clean_state.py with the arguments of the format (Py_BuildValue's, a tuple);
/// an error it raises goes to the interpreter's report, as at the interpreter's end.
void callCleanState(const char* name, const char* format, ...)
{
    const PendingError pending;
    PyObject* function = gCleanState ? PyDict_GetItemString(gCleanState, name) : nullptr;
    if (!function) {
        return;
    }
    va_list values;
    va_start(values, format);
    PyObject* arguments = Py_VaBuildValue(format, values);
    va_end(values);
    PyObject* result = arguments ? PyObject_Call(function, arguments, nullptr) : nullptr;
    if (!result) {
        PyErr_Print();
    }
    Py_XDECREF(result);
    Py_XDECREF(arguments);
    PyErr_Clear();
}

/// Marks statements the engine runs for itself (starting and ending the scripts, reading and
/// writing its files): an audit hook of the scripts that raises meanwhile does not stop them
/// (clean_state.py). What the end noted goes to the log as warnings once the outermost ends.
class OwnStatements {
public:
    OwnStatements() { count(1); }
    ~OwnStatements()
    {
        if (count(-1) == 0) {
            logNotes();
        }
    }

    OwnStatements(const OwnStatements&) = delete;
    OwnStatements& operator=(const OwnStatements&) = delete;

private:
    static int count(int change)
    {
        gOwnStatements += change;
        if (gCleanState) {
            const PendingError pending;
            PyObject* value = PyLong_FromLong(gOwnStatements);
            if (!value || PyDict_SetItemString(gCleanState, "_own_statements", value) != 0) {
                PyErr_Clear();
            }
            Py_XDECREF(value);
        }
        return gOwnStatements;
    }

    static void logNotes()
    {
        PyObject* notes = gCleanState ? PyDict_GetItemString(gCleanState, "warnings") : nullptr;
        if (!notes || !PyList_Check(notes) || PyList_GET_SIZE(notes) == 0) {
            return;
        }
        const PendingError pending;
        std::vector<std::string> lines;
        for (Py_ssize_t index = 0; index < PyList_GET_SIZE(notes); ++index) {
            PyObject* note = PyList_GET_ITEM(notes, index);
            const char* text = PyUnicode_Check(note) ? PyUnicode_AsUTF8(note) : nullptr;
            lines.emplace_back(text ? text : "Warning: The end of the scripts noted something it cannot name.");
        }
        PyList_SetSlice(notes, 0, PyList_GET_SIZE(notes), nullptr);
        PyErr_Clear();
        // Called from a destructor: a log that cannot take a line loses it rather than end the program.
        try {
            for (const std::string& line : lines) {
                logWarning(line);
            }
        } catch (const std::exception&) {
        }
    }
};

/// What the interpreter's end does before its modules go: the script threads are told to end and
/// waited for (bounded, see clean_state.py), then the atexit functions run and are forgotten.
/// Errors are reported by the interpreter itself, as at its end.
void runExitFunctions()
{
    const PendingError pending;
    callCleanState("end_threads", "(d)", THREAD_END_SECONDS);
    if (PyObject* atexit = PyImport_ImportModule("atexit")) {
        PyObject* result = PyObject_CallMethod(atexit, "_run_exitfuncs", nullptr);
        Py_XDECREF(result);
        Py_DECREF(atexit);
    }
    PyErr_Clear();
}

void noteCleanState()
{
    PyObject* space = PyDict_New();
    PyObject* code = space ? Py_CompileString(CLEAN_STATE_SCRIPT, "<start of the scripts>", Py_file_input) : nullptr;
    PyObject* result = nullptr;
    if (code && PyDict_SetItemString(space, "__builtins__", PyEval_GetBuiltins()) == 0) {
        result = PyEval_EvalCode(code, space, space);
    }
    if (result) {
        gCleanState = space;
        Py_INCREF(gCleanState);
    }
    Py_XDECREF(result);
    Py_XDECREF(code);
    Py_XDECREF(space);
    if (!gCleanState) {
        PyErr_Clear();
        throw InitialisationException("Could not note the Python interpreter's state before the scripts.");
    }
}

/// Imports the game's module too, so that it is noted before a script can change it.
void noteEngineModules()
{
    const std::string game = GameFactory::getGameName();
    PyObject* imported = PyImport_ImportModule(game.c_str());
    Py_XDECREF(imported);
    PyErr_Clear();
    callCleanState("note_engine", "((sss))", "TolvaValues", "TolvaEngine", game.c_str());
}

/// Profile and trace functions belong to the life that set them: they go as its end begins, and
/// again before the clean-up (an exit function may set one), whose steps they would otherwise see
/// and stop by raising.
void forgetProfileAndTrace()
{
    const PendingError pending;
    PyEval_SetProfile(nullptr, nullptr);
    PyEval_SetTrace(nullptr, nullptr);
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
        gCleanState = nullptr;
        ScriptOutput::forget();
        startInterpreter(programPath);
    }
    MainThreadGate::setMainThread();
    ScriptSlotReference::allowConnecting();
    ScriptKeepAlive::allowKeeping();
}

Python::~Python()
{
    const OwnStatements own;
    forgetProfileAndTrace();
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
    forgetProfileAndTrace();
    callCleanState("restore", "()");
    // What scripts kept beyond their end (in a library module, a thread) lets go of this engine
    // while its modules still run; no script can reach a holder handle after that.
    EndedEngineHandles::cutLoose();
    ScriptOwnedHandles::releaseAll();
    MainThreadGate::handOver();
}

void Python::initialise()
{
    const OwnStatements own;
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
    const OwnStatements own;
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
    if (!mOutputToBuffer) {
        // The report holds the error alone: a line a thread prints meanwhile goes to the log
        // before it, as a line printed before the error does.
        ScriptOutput::beginReport();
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
        const std::string report = ScriptOutput::endReport();
        return log ? report : std::string();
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
    const OwnStatements own;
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

/// The restricted unpickler's loads (plain_data_unpickler.py), made afresh in its own namespace: scripts cannot reach or
/// change it, and it belongs to the running interpreter (a restart starts another).
bp::object restrictedLoads()
{
    bp::dict space;
    space["__builtins__"] = bp::import("builtins");
    // Compiled under a name of its own, so that a traceback says where the refusal came from.
    bp::object code(
        bp::handle<>(Py_CompileString(PLAIN_DATA_UNPICKLER_SCRIPT, "<plain data unpickler>", Py_file_input)));
    bp::object done(bp::handle<>(PyEval_EvalCode(code.ptr(), space.ptr(), space.ptr())));
    return space["loads"];
}

} // namespace

template <>
bp::tuple Python::unpickleObject<bp::tuple>(const std::string& fileName)
{
    const OwnStatements own;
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
