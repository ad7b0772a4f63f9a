// The engine runs on one thread; scripts may start threads of their own. The interpreter lock
// changes hands between any two steps of a script, so a thread that reached the engine would run
// engine code in the middle of whatever the main thread was doing there (inside an emission of the
// same listener holder, say). The gate stands where every call of a bound function passes (every
// function, method, constructor and attribute of every script module, the game's too) and where
// every script object of an engine class is deleted:
//   - a call from another thread raises RuntimeError before anything of the engine is touched,
//     except the members of the plain value classes (TolvaValues.Ogre and TolvaValues.OIS:
//     vectors, quaternions, colours, angles, boxes, input event records), which hold no engine
//     state and stay usable everywhere; the sound layer's and physics layer's handles and the GUI's
//     windows wrap engine state and are refused like the engine's own classes;
//   - the log's write and flush (the interpreter's sys.stdout and sys.stderr) are taken from any
//     thread: what other threads write waits here and goes into the log from the main thread;
//   - a script object of an engine class whose last reference goes in another thread waits here
//     and is deleted on the main thread, the finaliser of its script class included;
//   - a call that gives its first argument an engine object of its own (a constructor) notes that
//     script object as the object's owner (ScriptOwners);
//   - once the interpreter's end has begun (ScriptKeepAlive keeps nothing more) no engine object
//     is made any more: constructors and create members of engine classes raise RuntimeError, so
//     a finaliser that makes a listener or an object each time it is freed cannot keep the end
//     going for ever. The value classes are still made.
// What waits is handed over before the main thread's next bound call (so a thread's text comes
// before anything the main thread writes after it), when a script run on the engine's behalf ends,
// when the scripting module shuts down and at the interpreter's end. Threads run only while the main
// thread runs script code, so each run's end hands over all they did meanwhile.
#pragma once

#include <string>

namespace tolva {

class MainThreadGate {
public:
    /// Puts the gate in place and notes the value classes; needs TolvaValues and TolvaEngine
    /// imported. Once per process is enough; later calls change nothing.
    static void install();
    /// Makes the calling thread the engine's main thread. The interpreter module calls it for
    /// every engine.
    static void setMainThread();
    static bool isMainThread();
    /// Main thread only: writes what other threads wrote where the interpreter's output goes now
    /// and deletes the objects other threads let go.
    static void handOver();
    /// Keeps what another thread wrote to standard output (1) or error (2) for the main thread.
    static void keepOutput(int stream, std::string text);
    /// Main thread only: writes what other threads wrote, in the order they wrote it.
    static void writeKept();
};

} // namespace tolva
