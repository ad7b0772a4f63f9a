# The interpreter's state before any script ran, and the function that puts it back so at the end
# of every engine's scripts (run by Python.cpp when the interpreter starts, in a namespace of its
# own that no script can reach).
#
# restore(): the modules the scripts imported (other than the interpreter's own library and the
# built-in modules) are forgotten and their namespaces emptied, as the interpreter's end empties
# them, so that their objects go and their finalisers run; "__main__", the built-in names, the
# module path and the standard streams are put back as they were. The library's modules stay
# loaded: their functions are still in use by the interpreter itself (codecs, for one), and the
# built-in modules of the engine can be set up only once.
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
