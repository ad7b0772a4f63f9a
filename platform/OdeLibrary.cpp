#include "platform/OdeLibrary.h"

#include "core/LogLine.h"
#include "platform/OdeObjectPool.h"

#include <ode/ode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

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
/// ODE's reason for the pair test being left, for the line that names the pair.
thread_local std::string tPairError;

// ODE aborts after these, unless a pair test is left; the line at least says why.
void onError(int, const char* message, va_list arguments)
{
    if (tTestingPair) {
        tPairError = format(message, arguments);
        throw FailedPairTest();
    }
    logWarning("Error: ODE: " + format(message, arguments));
}

std::atomic<unsigned long> gPairPass{0};

/// A pair whose test failed, and the latest pass in which it did.
struct FailedPair {
    dGeomID first;
    dGeomID second;
    unsigned long pass;
};

std::mutex gFailedPairsMutex;
std::vector<FailedPair> gFailedPairs;
/// Whether gFailedPairs holds any: geometries are destroyed without a look at it while none fail.
std::atomic<bool> gAnyFailedPairs{false};

std::string describe(dGeomID geometry)
{
    static const char* const names[dGeomNumClasses] = {"sphere", "box", "capsule", "cylinder", "plane", "ray",
        "convex", "transform geometry", "triangle mesh", "heightfield"};
    const int kind = dGeomGetClass(geometry);
    std::string text = kind >= 0 && kind < dGeomNumClasses && names[kind] ? names[kind] : "geometry";
    if (kind != dPlaneClass && kind < dFirstSpaceClass) {
        const dReal* at = dGeomGetPosition(geometry);
        char position[96];
        std::snprintf(position, sizeof position, " at (%g, %g, %g)", double(at[0]), double(at[1]), double(at[2]));
        text += position;
    }
    return text;
}

/// Tells of a failed pair test unless the same pair failed in this pass or the one before.
void reportFailedPair(dGeomID o1, dGeomID o2, const std::string& reason)
{
    const unsigned long pass = gPairPass.load(std::memory_order_relaxed);
    bool found = false;
    bool told = false;
    {
        const std::lock_guard<std::mutex> lock(gFailedPairsMutex);
        for (auto it = gFailedPairs.begin(); it != gFailedPairs.end();) {
            if ((it->first == o1 && it->second == o2) || (it->first == o2 && it->second == o1)) {
                found = true;
                told = it->pass + 1 >= pass;
                it->pass = pass;
                ++it;
            } else if (it->pass + 1 < pass) {
                // A whole pass went by without it: its geometries may be gone, their ids reused.
                it = gFailedPairs.erase(it);
            } else {
                ++it;
            }
        }
        if (!found) {
            gFailedPairs.push_back({o1, o2, pass});
        }
        gAnyFailedPairs.store(true, std::memory_order_relaxed);
    }
    if (!told) {
        logWarning("Error: ODE: " + reason + " (testing a " + describe(o1) + " against a " + describe(o2)
            + "; the pair gives no contact while this goes on)");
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
        tTestingPair = false;
        reportFailedPair(o1, o2, tPairError);
        count = 0;
    }
    tTestingPair = false;
    return count;
}

void beginPairPass()
{
    gPairPass.fetch_add(1, std::memory_order_relaxed);
}

void forgetFailedPairs(dGeomID geometry)
{
    if (!gAnyFailedPairs.load(std::memory_order_relaxed)) {
        return;
    }
    const std::lock_guard<std::mutex> lock(gFailedPairsMutex);
    const auto names = [geometry](const FailedPair& pair) { return pair.first == geometry || pair.second == geometry; };
    gFailedPairs.erase(std::remove_if(gFailedPairs.begin(), gFailedPairs.end(), names), gFailedPairs.end());
    gAnyFailedPairs.store(!gFailedPairs.empty(), std::memory_order_relaxed);
}

} // namespace tolva::ode
