# The interpreter's state before any script ran, and what ends each engine's scripts and puts the
# interpreter back so (run by Python.cpp when the interpreter starts, in a namespace of its own
# that no script can reach).
#
# end_threads(seconds): what the interpreter's own end does before it joins threads, then the join,
# bounded (see there).
#
# restore(): the modules the scripts imported (other than the interpreter's own library and the
# built-in modules) are forgotten and their namespaces emptied, as the interpreter's end empties
# them, so that their objects go and their finalisers run; "__main__", the built-in names, the
# module path and the standard streams are put back as they were. The library's modules stay
# loaded: their functions are still in use by the interpreter itself (codecs, for one), and the
# built-in modules of the engine can be set up only once. Each step goes on whatever the one before
# raised.
#
# Audit hooks cannot be taken out of the interpreter: the hooks scripts add are called only in the
# life that added them, and while the engine runs statements of its own (_own_statements, set by
# the engine) what one raises is noted instead of stopping them.
import _thread, builtins, gc, site, sys, sysconfig, time

# "Warning: " lines for the engine's log, taken by the engine after each statement of its own.
warnings = []
# Set by the engine while it runs statements of its own.
_own_statements = 0
# Counts the lives that ended; a script's audit hook answers only in its own.
_ended_lives = 0

def _described(error):
    return '%s: %s' % (type(error).__name__, error)

def _make_addaudithook(add):
    def addaudithook(hook):
        life = _ended_lives
        noted = []

        def audit(event, arguments):
            if _ended_lives != life:
                return
            if not _own_statements:
                hook(event, arguments)
                return
            try:
                hook(event, arguments)
            except Exception as error:
                if not noted:
                    noted.append(error)
                    warnings.append("Warning: An audit hook of the scripts raised %s at '%s' during the engine's "
                                    "own statements; they went on." % (_described(error), event))
        add(audit)
    addaudithook.__doc__ = add.__doc__
    return addaudithook

sys.addaudithook = _make_addaudithook(sys.addaudithook)

def end_threads(seconds):
    # As the interpreter's end: threading's exit callbacks (the executors' among them) in reverse,
    # the main thread marked as ended, then every thread that is no daemon joined. A callback or
    # thread still running the given seconds after this began is named in one warning and left: a
    # thread becomes a daemon, so that no later end waits for it again. The callbacks run on a
    # thread of their own, so that the wait stays bounded whatever they wait for.
    threading = sys.modules.get('threading')
    if threading is None:
        return
    deadline = time.monotonic() + seconds
    threading._SHUTTING_DOWN = True
    calls = threading._threading_atexits[::-1]
    del threading._threading_atexits[:]
    runner = None
    if calls:
        runner = threading.Thread(target=_call_each, args=(calls,), name='exit callbacks of threading', daemon=True)
        runner.start()
        runner.join(max(0.0, deadline - time.monotonic()))
    main = threading._main_thread
    if main.ident == threading.get_ident() and not main._is_stopped:
        lock = main._tstate_lock
        if lock is not None and lock.locked():
            lock.release()
        main._stop()
    left = []
    while True:
        with threading._shutdown_locks_lock:
            locks = list(threading._shutdown_locks)
            threading._shutdown_locks.clear()
        if not locks:
            break
        for lock in locks:
            if lock.acquire(timeout=max(0.0, deadline - time.monotonic())):
                lock.release()
            else:
                left.append(lock)
        if left and time.monotonic() >= deadline:
            break
    names = []
    for thread in threading.enumerate():
        if thread._tstate_lock is not None and any(thread._tstate_lock is lock for lock in left):
            thread._daemonic = True
            names.append(repr(thread.name))
    if runner is not None and runner.is_alive():
        names.append("threading's exit callbacks")
    if names:
        warnings.append('Warning: %s still ran %g s after the end of the scripts began, and %s left running.'
                        % (', '.join(names), seconds, 'is' if len(names) == 1 else 'are'))

def _call_each(calls):
    for call in calls:
        try:
            call()
        except Exception:
            sys.excepthook(*sys.exc_info())

def _note():
    main = sys.modules['__main__']
    library = {sysconfig.get_paths()[key] for key in ('stdlib', 'platstdlib', 'purelib', 'platlib')}
    library.update(site.getsitepackages())
    library = tuple(path.rstrip('/') + '/' for path in library)
    kept = set(sys.modules)
    stored = (dict(main.__dict__), dict(builtins.__dict__), list(sys.path), list(sys.meta_path),
              list(sys.path_hooks), sys.stdout, sys.stderr, sys.excepthook, sys.displayhook, sys.addaudithook)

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
        # The end switched some of the library off for good (weakref.finalize, the executors,
        # threading's main thread and exit callbacks, multiprocessing's exit) and ran the library's
        # own exit registrations: every life runs them, and finds them working, as the first did.
        threading = sys.modules.get('threading')
        if threading is not None:
            threading._SHUTTING_DOWN = False
            threading._profile_hook = threading._trace_hook = None
            main = threading._main_thread
            if main._is_stopped and main.ident == threading.get_ident():
                lock = _thread.allocate_lock()
                lock.acquire()
                main._tstate_lock = lock
                main._is_stopped = False
                with threading._shutdown_locks_lock:
                    threading._shutdown_locks.add(lock)
        weakref = sys.modules.get('weakref')
        if weakref is not None:
            weakref.finalize._shutdown = False
            weakref.finalize._registered_with_atexit = False
        import atexit
        for name, flag, exit_function, registry in (
                ('logging', None, 'shutdown', atexit.register),
                ('multiprocessing.util', '_exiting', '_exit_function', atexit.register),
                ('concurrent.futures.thread', '_shutdown', '_python_exit', threading and threading._register_atexit),
                ('concurrent.futures.process', '_global_shutdown', '_python_exit',
                 threading and threading._register_atexit)):
            module = sys.modules.get(name)
            if module is not None and registry:
                if flag:
                    setattr(module, flag, False)
                registry(getattr(module, exit_function))

    def forget_last_error():
        for name in ('last_type', 'last_value', 'last_traceback'):
            if hasattr(sys, name):
                delattr(sys, name)

    def restore_main():
        empty(main.__dict__)
        main.__dict__.clear()
        main.__dict__.update(stored[0])

    def restore_builtins():
        for key in [key for key in builtins.__dict__ if key not in stored[1]]:
            del builtins.__dict__[key]
        builtins.__dict__.update(stored[1])

    def restore_sys():
        sys.path[:] = stored[2]
        sys.meta_path[:] = stored[3]
        sys.path_hooks[:] = stored[4]
        sys.path_importer_cache.clear()
        sys.stdout, sys.stderr, sys.excepthook, sys.displayhook, sys.addaudithook = stored[5:]

    def collect():
        gc.collect()
        gc.collect()
        del gc.garbage[:]

    def restore():
        global _ended_lives
        _ended_lives += 1
        for step in (rearm_library, forget_last_error, forget, restore_main, restore_builtins, restore_sys,
                     restore_engine, collect):
            try:
                step()
            except Exception as error:
                warnings.append("Warning: The clean-up between lives met %s; it went on." % _described(error))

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
