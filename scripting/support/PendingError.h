// Sets the interpreter's pending error aside for the life of a scope, so that clean-up which may
// run script code (and clear or raise errors of its own) leaves the caller's error as it was.
#pragma once

#include <Python.h>

namespace tolva {

class PendingError {
public:
    PendingError() { PyErr_Fetch(&mType, &mValue, &mTraceback); }
    ~PendingError() { PyErr_Restore(mType, mValue, mTraceback); }
    PendingError(const PendingError&) = delete;
    PendingError& operator=(const PendingError&) = delete;

private:
    PyObject* mType = nullptr;
    PyObject* mValue = nullptr;
    PyObject* mTraceback = nullptr;
};

} // namespace tolva
