#include "platform/OdeLibrary.h"

#include "core/LogLine.h"
#include "platform/OdeObjectPool.h"

#include <ode/ode.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace tolva::ode {

namespace {

std::string format(const char* message, va_list arguments)
{
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, message, arguments);
    return buffer;
}

void onMessage(int, const char* message, va_list arguments)
{
    logWarning("Warning: ODE: " + format(message, arguments));
}

/// Thrown out of ODE's error and debug handlers while a pair test runs on this thread: the test's
/// own frames hold nothing but the stack, so leaving them loses nothing.
struct FailedPairTest { };

thread_local bool tTestingPair = false;

// ODE aborts after these, unless a pair test is left; the line at least says why.
void onError(int, const char* message, va_list arguments)
{
    logWarning("Error: ODE: " + format(message, arguments));
    if (tTestingPair) {
        throw FailedPairTest();
    }
}

} // namespace

void initialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ObjectPool::install();
        dInitODE2(0);
        dAllocateODEDataForThread(dAllocateMaskAll);
        dSetMessageHandler(onMessage);
        dSetErrorHandler(onError);
        dSetDebugHandler(onError);
    });
}

int collidePair(dGeomID o1, dGeomID o2, int flags, dContactGeom* contacts, int skip)
{
    tTestingPair = true;
    int count = 0;
    try {
        count = dCollide(o1, o2, flags, contacts, skip);
    } catch (const FailedPairTest&) {
        count = 0;
    }
    tTestingPair = false;
    return count;
}

} // namespace tolva::ode
