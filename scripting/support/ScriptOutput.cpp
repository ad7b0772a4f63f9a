/*
 * Backs the interpreter's sys.stdout and sys.stderr with two Python objects built from an embedded
 * class whose write calls the C function _write. _write hands text from other threads to
 * MainThreadGate to wait. While a report is open, it buffers the main thread's text. Otherwise it
 * first writes what other threads kept, then the text itself, to the connected log or the
 * process's streams. beginReport and endReport both write the kept text first, so it never lands
 * inside a report.
 */
#include "scripting/support/ScriptOutput.h"

#include "core/Log.h"
#include "scripting/support/MainThreadGate.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolva {

namespace {

// Null sends writes to stdout or stderr; connect and forget change it.
Log* gLog = nullptr;
// Output object at 0, error object at 1, each holding one reference taken in makeStreams; forget
// clears them without releasing, as their interpreter has ended.
PyObject* gStreams[2] = {nullptr, nullptr};
/// The writes of the error report being written, with their streams; null while none is.
std::vector<std::pair<int, std::string>>* gReport = nullptr;

// Python's own text streams accept only text; the flush is there for callers that flush.
const char* const STREAM_SCRIPT = R"(
class EngineOutput:
    encoding = 'utf-8'
    errors = 'strict'

    def __init__(self, which):
        self._which = which

    def write(self, text):
        if not isinstance(text, str):
            raise TypeError('write() argument must be str, not %s' % type(text).__name__)
        _write(self._which, text)
        return len(text)

    def writelines(self, lines):
        for line in lines:
            self.write(line)

    def flush(self):
        pass

    def isatty(self):
        return False

    def writable(self):
        return True

streams = (EngineOutput(1), EngineOutput(2))
)";

PyObject* writeOutput(PyObject*, PyObject* arguments)
{
    int which = 1;
    PyObject* unicode = nullptr;
    // The stream number is not checked: write sends 2 to stderr and any other number to stdout.
    if (!PyArg_ParseTuple(arguments, "iU", &which, &unicode)) {
        return nullptr;
    }
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(unicode, &size);
    if (!text) {
        return nullptr;
    }
    std::string line(text, static_cast<std::size_t>(size));
    // Another thread's text waits for the main thread, which writes it before its own.
    if (!MainThreadGate::isMainThread()) {
        MainThreadGate::keepOutput(which, std::move(line));
        Py_RETURN_NONE;
    }
    if (gReport) {
        gReport->emplace_back(which, std::move(line));
        Py_RETURN_NONE;
    }
    // Text other threads kept goes out first, so it comes before this later write.
    MainThreadGate::writeKept();
    try {
        ScriptOutput::write(which, line);
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyMethodDef gWriteDefinition = {"_write", &writeOutput, METH_VARARGS, nullptr};

bool makeStreams()
{
    // Made once per interpreter; forget resets this so the next interpreter builds its own.
    if (gStreams[0]) {
        return true;
    }
    PyObject* space = PyDict_New();
    PyObject* write = space ? PyCFunction_New(&gWriteDefinition, nullptr) : nullptr;
    PyObject* code = write ? Py_CompileString(STREAM_SCRIPT, "<engine output>", Py_file_input) : nullptr;
    PyObject* name = code ? PyUnicode_FromString("sys") : nullptr;
    PyObject* result = nullptr;
    // With __name__ set to sys, the class's __module__ is sys. A failing step leaves its Python
    // error set and the streams null, which stream reports.
    if (name && PyDict_SetItemString(space, "__builtins__", PyEval_GetBuiltins()) == 0
        && PyDict_SetItemString(space, "_write", write) == 0 && PyDict_SetItemString(space, "__name__", name) == 0) {
        result = PyEval_EvalCode(code, space, space);
    }
    Py_XDECREF(name);
    PyObject* streams = result ? PyDict_GetItemString(space, "streams") : nullptr;
    if (streams && PyTuple_Check(streams) && PyTuple_GET_SIZE(streams) == 2) {
        for (int index = 0; index < 2; ++index) {
            // The tuple is borrowed from the namespace, which is released below, so each stream
            // takes its own reference.
            gStreams[index] = PyTuple_GET_ITEM(streams, index);
            Py_INCREF(gStreams[index]);
        }
    }
    Py_XDECREF(result);
    Py_XDECREF(code);
    Py_XDECREF(write);
    Py_XDECREF(space);
    return gStreams[0] != nullptr;
}

PyObject* stream(int index)
{
    if (!makeStreams()) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_RuntimeError, "The interpreter's output streams could not be made.");
        }
        return nullptr;
    }
    Py_INCREF(gStreams[index]);
    return gStreams[index];
}

} // namespace

PyObject* ScriptOutput::standardOutput()
{
    return stream(0);
}

PyObject* ScriptOutput::standardError()
{
    return stream(1);
}

void ScriptOutput::write(int stream, const std::string& text)
{
    if (gLog) {
        gLog->logMessage(text);
        return;
    }
    std::FILE* file = stream == 2 ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
}

void ScriptOutput::beginReport()
{
    MainThreadGate::writeKept();
    delete gReport;
    gReport = new std::vector<std::pair<int, std::string>>;
}

std::string ScriptOutput::endReport()
{
    std::unique_ptr<std::vector<std::pair<int, std::string>>> report(gReport);
    // Cleared first, so that script writes from now on are no longer buffered.
    gReport = nullptr;
    MainThreadGate::writeKept();
    std::string text;
    // With no open report this loops over an empty vector and returns an empty string; the text
    // joins both streams' parts in their order.
    for (const auto& [stream, part] : report ? *report : std::vector<std::pair<int, std::string>>()) {
        write(stream, part);
        text += part;
    }
    return text;
}

void ScriptOutput::connect(Log* log)
{
    gLog = log;
}

void ScriptOutput::forget()
{
    gStreams[0] = nullptr;
    gStreams[1] = nullptr;
    gLog = nullptr;
}

} // namespace tolva
