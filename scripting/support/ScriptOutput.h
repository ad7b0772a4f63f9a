// The interpreter's standard output and error. They outlive engines: a logging handler or any
// library object that took sys.stdout or sys.stderr in one engine's life keeps writing through it
// in the next. While an engine's scripting module is connected, every write is one message of that
// engine's log; between engines writes go to the process's own standard output and error.
#pragma once

#include <Python.h>

#include <string>

namespace tolva {

class Log;

class ScriptOutput {
public:
    /// The stream objects of the running interpreter (new references), made on first use.
    /// Null with a Python error set when they cannot be made.
    static PyObject* standardOutput();
    static PyObject* standardError();

    /// Main thread only: one write of a script, to the log or to the process's standard output
    /// (1) or error (2). Throws what the log throws.
    static void write(int stream, const std::string& text);

    /// Main thread only: an error report begins. What other threads wrote so far is written;
    /// until endReport the main thread's writes are kept as the report, and other threads' writes
    /// wait, so that a thread's line never lands inside the report.
    static void beginReport();
    /// Writes what other threads wrote meanwhile, then the report, and returns the report's text.
    static std::string endReport();

    /// Writes reach this log from now on (null: the process's own streams).
    static void connect(Log* log);
    static void disconnect() { connect(nullptr); }

    /// The interpreter that made the streams has ended; the next one makes its own.
    static void forget();
};

} // namespace tolva
