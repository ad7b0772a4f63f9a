// Handles of the engine's modules that go before the interpreter ends (the game with its
// controls and control registry, the GUI): exit functions and scripts' finalisers still run after
// them and may hold such a handle. The handle asks before every use whether its module is still
// the one in use. From the moment the engine lets go of the module (it clears its pointer before
// deleting it), the handle no longer converts: every member called through it raises
// ReferenceError naming it (see GoneHandles), and a call it is passed to for another class never
// reads the freed module to look for that class.
#pragma once

#include "core/Engine.h"
#include "core/GameBase.h"
#include "scripting/support/TrackedReference.h"

#include <boost/python/object/make_ptr_instance.hpp>
#include <boost/python/return_value_policy.hpp>
#include <boost/python/to_python_indirect.hpp>

#include <memory>
#include <type_traits>
#include <utility>

namespace tolva {

/// The module in use now: Current is a member of the engine that returns it, or a function.
template <auto Current>
auto* currentModule()
{
    if constexpr (std::is_member_function_pointer_v<decltype(Current)>) {
        const Engine* engine = Engine::getInstance();
        return engine ? (engine->*Current)() : nullptr;
    } else {
        return Current();
    }
}

/// The control registry of the engine's game, which goes with the game.
inline GameControlRegistry* controlRegistryInUse()
{
    const GameBase* game = currentModule<&Engine::getGame>();
    return game ? game->getControlRegistry() : nullptr;
}

/// The instance holder of a handle of the module that currentModule<Current> returns, reached as
/// a T (the module's class or a base of it).
template <typename T, auto Current>
class EngineModuleHolder : public HandleLifeHolder {
public:
    explicit EngineModuleHolder(T* module)
        : EngineModuleHolder(module, std::make_shared<bool>(true))
    {
    }

    void* holds(boost::python::type_info type, bool nullPointerOnly) override
    {
        // Once gone, gone for good: a later engine's module may come to the same address.
        if (*mLife && !isInUse()) {
            *mLife = false;
        }
        if (!*mLife) {
            GoneHandles::_noteRefusal(this, type);
            return nullptr;
        }
        if (type == boost::python::type_id<T*>()) {
            return nullPointerOnly ? nullptr : &mModule;
        }
        const boost::python::type_info own = boost::python::type_id<T>();
        return own == type ? mModule : boost::python::objects::find_dynamic_type(mModule, own, type);
    }

private:
    typedef std::remove_pointer_t<decltype(currentModule<Current>())> Module;

    EngineModuleHolder(T* module, std::shared_ptr<bool> life)
        : HandleLifeHolder(life)
        , mModule(module)
        , mLife(std::move(life))
    {
    }

    /// Compares addresses only: the module may be freed.
    bool isInUse() const { return currentModule<Current>() == static_cast<Module*>(mModule); }

    T* mModule;
    std::shared_ptr<bool> mLife;
};

namespace detail {

template <auto Current>
struct MakeEngineModuleHolder {
    template <typename T>
    static PyObject* execute(T* module)
    {
        typedef std::remove_const_t<T> Object;
        Object* pointer = const_cast<Object*>(module);
        return boost::python::objects::make_ptr_instance<Object, EngineModuleHolder<Object, Current>>::execute(pointer);
    }
};

template <auto Current>
struct EngineModuleResultGenerator {
    template <typename R>
    struct apply {
        typedef boost::python::to_python_indirect<R, MakeEngineModuleHolder<Current>> type;
    };
};

} // namespace detail

/// Call policy of members returning the module that currentModule<Current> returns (None for
/// null): a handle that refuses use once that module is no longer the one in use.
template <auto Current>
using LiveModule = boost::python::return_value_policy<detail::EngineModuleResultGenerator<Current>>;

} // namespace tolva
