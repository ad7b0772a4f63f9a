// What scripts still hold of an engine whose scripts have ended. The interpreter runs on for the
// next engine, and a script may have kept handles and objects where the end of its scripts does
// not reach (an attribute of a library module, a thread): such a handle would reach the ended
// engine's freed modules and objects in the next life. At the end every script object of an
// engine class loses what it held: a handle of a module or object raises ReferenceError naming it
// from then on ("The Physics no longer exists."), and an object the script made is destroyed
// there, while the engine it belongs to still runs, so that dropping the script object later
// (in the next life, in a thread) touches nothing. Plain values (vectors, colours, input events,
// masses) keep working. Main thread only, like the interpreter.
#pragma once

namespace tolva {

class EndedEngineHandles {
public:
    /// Cuts every script object of an engine class loose; once the scripts have ended and before
    /// the engine's modules go.
    static void cutLoose();
};

} // namespace tolva
