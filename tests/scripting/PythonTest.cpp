// The embedded interpreter inside an engine: output capture into the engine log, statements,
// files and modules in the main namespace, the error messages and texts, SystemExit, restarts of
// the engine, and the pickled tuple files.
#include "core/Application.h"
#include "core/Engine.h"
#include "core/Exceptions.h"
#include "core/Log.h"
#include "scripting/Python.h"
#include "scripting/support/ScriptKeepAlive.h"
#include "support/TempDir.h"
#include "support/TestGame.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <OgreException.h>

#include <boost/python.hpp>

#include <dirent.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace bp = boost::python;

namespace {

// A mutable array because argv entries are char*. gArgv ends with a null pointer and matches an
// argc of 1.
char gProgramName[] = "spindlewake";
char* gArgv[] = {gProgramName, nullptr};

// Core test options with scripting switched on, so that initialise starts the interpreter.
tolva::EngineOptions scriptingOptions()
{
    tolva::EngineOptions options = tolva::test::coreOptions();
    options.scripting = true;
    return options;
}

// Counts the entries of /proc/self/fd, which include "." and ".." and the descriptor of the open
// directory itself. Those extras are constant, so the count is meant only for comparing one call
// with another. Returns 0 if the directory cannot be opened.
std::size_t countOpenFiles()
{
    std::size_t count = 0;
    if (DIR* directory = opendir("/proc/self/fd")) {
        while (readdir(directory)) {
            ++count;
        }
        closedir(directory);
    }
    return count;
}

// mHome and mFiles are declared before mEngine, so they are built before the engine and destroyed
// after it.
class PythonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a new initialised engine.
        mEngine = std::make_unique<tolva::Engine>(1, gArgv, scriptingOptions());
        mEngine->initialise();
        mPython = mEngine->getScripting();
        // An ASSERT in SetUp stops the test before its body runs if scripting is absent.
        ASSERT_NE(nullptr, mPython);
        mLog = mEngine->getLog();
        // Collects each output chunk as it is emitted, so tests can check how writes are split.
        mLog->eventNewOutput().connect([this](const std::string& text) { mMessages.push_back(text); });
    }

    void TearDown() override
    {
        // Some tests shut down or reset the engine themselves, so it may already be gone here.
        if (mEngine) {
            mEngine->shutdown();
            mEngine.reset();
        }
    }

    // Returns the message of a ScriptingException. Any other exception passes through, and a call
    // that throws nothing returns a marker text that no expected message equals.
    std::string scriptingError(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const tolva::ScriptingException& exception) {
            return exception.what();
        }
        return "no ScriptingException";
    }

    std::string evalString(const std::string& expression)
    {
        // The expression must produce a str, because the extract below throws for any other type.
        mPython->executeStatement("result__ = " + expression + "\n");
        return bp::extract<std::string>(mPython->getGlobal("result__"))();
    }

    tolva::test::TestHome mHome{tolva::test::TestHome::minimalEngineConfig(), ""};
    tolva::test::TempDir mFiles;
    std::unique_ptr<tolva::Engine> mEngine;
    tolva::Python* mPython = nullptr;
    tolva::Log* mLog = nullptr;
    std::vector<std::string> mMessages;
};

TEST_F(PythonTest, ScriptOutputReachesTheLogTailTheFileAndTheNewOutputSignal)
{
    mPython->executeStatement("print('hello from a script')\n"
                              "import sys\n"
                              "sys.stderr.write('to stderr')\n"
                              "print('flushed', flush=True)\n");
    // print sends the text and the newline as separate chunks. The stderr write arrives as one
    // chunk and enters the same log.
    EXPECT_EQ((std::vector<std::string>{"hello from a script", "\n", "to stderr", "flushed", "\n"}), mMessages);
    // In the log's joined output the stderr text sits between the lines with no newline of its
    // own.
    EXPECT_NE(std::string::npos, mLog->getOutput().find("hello from a script\nto stderrflushed\n"));
    // The stdout object is kept so it can be used after the engine has shut down.
    bp::object output = bp::import("sys").attr("stdout");
    mEngine->shutdown();
    // The streams outlive the engine: after its shutdown they write to the process's own output.
    testing::internal::CaptureStdout();
    output.attr("write")("written after shutdown");
    EXPECT_EQ("written after shutdown", testing::internal::GetCapturedStdout());
    // Resetting the engine finishes the log file before it is read.
    mEngine.reset();
    const std::string file = mHome.readEngineLog();
    EXPECT_NE(std::string::npos, file.find("hello from a script")) << file;
    EXPECT_NE(std::string::npos, file.find("to stderr")) << file;
    EXPECT_EQ(std::string::npos, file.find("written after shutdown")) << file;
}

TEST_F(PythonTest, TheWorkingDirectoryIsOnTheModulePathAndTheEngineModuleIsImported)
{
    // Each check is wrapped in str() because evalString only extracts strings.
    EXPECT_EQ("True", evalString("str(__import__('os').path.abspath('.') in __import__('sys').path)"));
    EXPECT_EQ("True", evalString("str('TolvaEngine' in __import__('sys').modules)"));
    EXPECT_EQ("EngineOutput", evalString("type(__import__('sys').stdout).__name__"));
}

TEST_F(PythonTest, StatementsFilesAndModulesShareTheMainNamespace)
{
    // A function defined by a statement is called from a file below, which shows that both run in
    // the same globals.
    mPython->executeStatement("def double(x):\n"
                              "    return 2 * x\n");
    const std::string script = mFiles.write("script.py",
        "# -*- coding: utf-8 -*-\n"
        "doubled = double(21)\n"
        "word = 'Vorwärts'\n");
    // The coding line lets the non-ASCII literal be read as UTF-8, and the check below shows it
    // comes back unchanged.
    EXPECT_TRUE(mPython->executeFile(script).is_none());
    EXPECT_EQ(42, bp::extract<int>(mPython->getGlobal("doubled"))());
    EXPECT_EQ("Vorwärts", bp::extract<std::string>(mPython->getGlobal("word"))());

    // importModule returns the module without binding its name in the main namespace, so the
    // lookup of "json" fails with a KeyError.
    bp::object decoder = mPython->importModule("json.decoder");
    EXPECT_EQ("json.decoder", bp::extract<std::string>(decoder.attr("__name__"))());
    EXPECT_THROW(mPython->getGlobal("json"), bp::error_already_set);
    EXPECT_NE(std::string::npos, mPython->getErrorString().find("KeyError: 'json'"));

    // clear empties the main namespace, so an earlier name can no longer be found.
    mPython->clear();
    EXPECT_THROW(mPython->getGlobal("doubled"), bp::error_already_set);
    // The failed lookup leaves a Python error pending, and it is cleared here so it does not carry
    // into TearDown.
    PyErr_Clear();
}

TEST_F(PythonTest, AStatementWithANulByteIsRefusedAndNoneOfItRuns)
{
    // The explicit length of 20 keeps the NUL byte and the second assignment, which the char*
    // constructor would cut off at the NUL.
    const std::string statement("ran__ = 1\0ran__ = 2\n", 20);
    try {
        mPython->executeStatement(statement);
        ADD_FAILURE() << "a statement with a NUL byte ran";
    } catch (const tolva::ScriptingException& exception) {
        // rfind at position 0 tests for a prefix. The message shows the statement only up to the
        // NUL.
        EXPECT_EQ(std::string(exception.what()).rfind("Execution failed on statement: ran__ = 1", 0), 0u);
    }
    EXPECT_NE(std::string::npos, mPython->getErrorString().find("null bytes"));
    // ran__ was never bound, so not even the part before the NUL ran.
    EXPECT_THROW(mPython->getGlobal("ran__"), bp::error_already_set);
    PyErr_Clear();
}

TEST_F(PythonTest, KeptScriptObjectsLiveUntilReleasedReplacedOrNoLongerNeeded)
{
    // The weak references report which handlers are still alive once the script has dropped its
    // own references.
    mPython->executeStatement("import weakref\n"
                              "class Handler: pass\n"
                              "handlers = [Handler() for i in range(3)]\n"
                              "alive = [weakref.ref(h) for h in handlers]\n");
    const auto handler = [this](int index) { return bp::object(mPython->getGlobal("handlers")[index]); };
    const auto living = [this] { return evalString("''.join('1' if h() else '0' for h in alive)"); };
    // Only the address of owner is used, as the key under which objects are kept.
    const char owner = 0;
    bool needed = true;
    tolva::ScriptKeepAlive::keep(&owner, "Forward", handler(0));
    // This entry is kept only while the predicate returns true; prune checks the predicate.
    tolva::ScriptKeepAlive::keep(&owner, "Jump", handler(1), [&needed] { return needed; });
    // After the script drops its references, the keep-alive holds the only ones, so "111" shows
    // all three objects held.
    mPython->executeStatement("handlers[0] = handlers[1] = None\n");
    EXPECT_EQ("111", living());

    // A new object under the same key replaces the old one, as a command's new handler does.
    tolva::ScriptKeepAlive::keep(&owner, "Forward", handler(2));
    mPython->executeStatement("handlers[2] = None\n");
    EXPECT_EQ("011", living());
    needed = false;
    // prune releases the "Jump" entry now that its predicate returns false.
    tolva::ScriptKeepAlive::prune();
    EXPECT_EQ("001", living());
    tolva::ScriptKeepAlive::release(&owner, "Forward");
    EXPECT_EQ("000", living());
    // Once the last entry is released, nothing is kept for any owner.
    EXPECT_EQ(0u, tolva::ScriptKeepAlive::getCount());
}

TEST_F(PythonTest, FailuresGiveTheirMessageAndLeaveTheErrorForGetErrorString)
{
    // The message quotes the statement and ends with a period. The Python error stays pending for
    // getErrorString.
    EXPECT_EQ("Execution failed on statement: 1/0.", scriptingError([this] { mPython->executeStatement("1/0"); }));
    const std::string text = mPython->getErrorString();
    EXPECT_NE(std::string::npos, text.find("ZeroDivisionError: division by zero")) << text;
    EXPECT_NE(std::string::npos, text.find("Traceback")) << text;
    // The error text also reached the engine log.
    EXPECT_NE(std::string::npos, mLog->getOutput().find("ZeroDivisionError"));
    // Printing cleared the error.
    const std::size_t messages = mMessages.size();
    // The pending error was consumed by the first call, so this returns empty and emits no new
    // output.
    EXPECT_EQ("", mPython->getErrorString());
    EXPECT_EQ(messages, mMessages.size());

    EXPECT_EQ(
        "Failed to import module no_such_module.", scriptingError([this] { mPython->importModule("no_such_module"); }));
    EXPECT_NE(std::string::npos, mPython->getErrorString().find("ModuleNotFoundError"));

    const std::string broken = mFiles.write("broken.py", "x = 1\nraise ValueError('broken file')\n");
    EXPECT_EQ("Execution failed for file " + broken + ".", scriptingError([&] { mPython->executeFile(broken); }));
    const std::string fileText = mPython->getErrorString();
    EXPECT_NE(std::string::npos, fileText.find("File \"" + broken + "\", line 2")) << fileText;
    EXPECT_NE(std::string::npos, fileText.find("ValueError: broken file")) << fileText;
}

TEST_F(PythonTest, AThreadsLineGoesToTheLogBeforeTheErrorReportAndNeverIntoIt)
{
    // The thread prints while the report is being written: from the report's own hook, so that
    // it certainly does.
    EXPECT_THROW(mPython->executeStatement("import sys, threading\n"
                                           "def noisy(*error):\n"
                                           "    thread = threading.Thread(target=print, args=('THREAD NOISE 77',))\n"
                                           "    thread.start()\n"
                                           "    thread.join()\n"
                                           "    sys.__excepthook__(*error)\n"
                                           "sys.excepthook = noisy\n"
                                           "raise ValueError('the script failed')\n"),
        tolva::ScriptingException);
    // The report is read after the throw, and the thread had already printed while it was being
    // made.
    const std::string report = mPython->getErrorString();
    // The thread's line must be missing from the report, and the report must begin with the
    // traceback.
    EXPECT_EQ(std::string::npos, report.find("THREAD NOISE")) << report;
    EXPECT_EQ(0u, report.find("Traceback")) << report;
    EXPECT_NE(std::string::npos, report.find("ValueError: the script failed")) << report;
    const std::string log = mLog->getOutput();
    // In the log, the thread's line comes before the traceback.
    EXPECT_LT(log.find("THREAD NOISE 77\n"), log.find("Traceback")) << log;
}

TEST_F(PythonTest, AMissingScriptFileIsAScriptingErrorAndLeaksNoFileHandle)
{
    const std::string missing = mFiles.file("no-such-script.py");
    EXPECT_EQ("Execution failed for file " + missing + ".", scriptingError([&] { mPython->executeFile(missing); }));
    EXPECT_NE(std::string::npos, mPython->getErrorString().find("FileNotFoundError"));

    // counter survives between runs because every file runs in the main namespace.
    const std::string good = mFiles.write("good.py", "counter = globals().get('counter', 0) + 1\n");
    // Counted after the first failure and after the good file is written, so only the loop is
    // measured.
    const std::size_t before = countOpenFiles();
    for (int i = 0; i < 100; ++i) {
        EXPECT_THROW(mPython->executeFile(missing), tolva::ScriptingException);
        // Each failure leaves an error pending, and it is cleared before the next call.
        PyErr_Clear();
        mPython->executeFile(good);
    }
    // The descriptor count is unchanged after 100 pairs of runs, and the good file ran every time.
    EXPECT_EQ(before, countOpenFiles());
    EXPECT_EQ(100, bp::extract<int>(mPython->getGlobal("counter"))());
}

TEST_F(PythonTest, SystemExitIsReportedLikeAnyErrorAndNeverEndsTheProcess)
{
    // SystemExit is turned into a ScriptingException like any other error, with exit code 3.
    EXPECT_EQ("Execution failed on statement: import sys; sys.exit(3).",
        scriptingError([this] { mPython->executeStatement("import sys; sys.exit(3)"); }));
    const std::string text = mPython->getErrorString();
    EXPECT_NE(std::string::npos, text.find("SystemExit: 3")) << text;
    EXPECT_NE(std::string::npos, text.find("Traceback")) << text;
    // The first read of the error consumed it.
    EXPECT_EQ("", mPython->getErrorString());

    // The exit() builtin is handled the same way.
    EXPECT_THROW(mPython->executeStatement("exit()"), tolva::ScriptingException);
    EXPECT_NE(std::string::npos, mPython->getErrorString().find("SystemExit"));

    const std::string quitting = mFiles.write("quit.py", "raise SystemExit('bye')\n");
    // A SystemExit raised from a file is reported the same way as one from a statement.
    EXPECT_THROW(mPython->executeFile(quitting), tolva::ScriptingException);
    EXPECT_NE(std::string::npos, mPython->getErrorString().find("SystemExit: bye"));
    // Still here, and the interpreter still works.
    EXPECT_EQ("alive", evalString("'alive'"));
}

// With no error pending, the call must return empty and write nothing to the log.
TEST_F(PythonTest, GetErrorStringWithoutPendingErrorIsEmpty)
{
    const std::string output = mLog->getOutput();
    EXPECT_EQ("", mPython->getErrorString());
    EXPECT_EQ(output, mLog->getOutput());
}

TEST_F(PythonTest, AnEngineDeletedWithoutShutdownStillEndsTheInterpreterCleanly)
{
    mPython->executeStatement("kept = [1, 2, 3]\n");
    // The engine is destroyed without shutdown while the script still holds data.
    mEngine.reset();
    // Its destruction must still remove the Python singleton.
    EXPECT_EQ(nullptr, Singleton<tolva::Python>::getInstance());
}

TEST(PythonStartTest, AFailedStartReportsEverythingPrintedSoFarFromTheBuffer)
{
    // A module finder installed when the interpreter starts prints, then refuses the engine
    // module: the start fails while output still goes to the buffer.
    tolva::test::TempDir sitePath;
    // Python's site module imports sitecustomize at start-up from the module path. Here it puts a
    // finder first in sys.meta_path that prints a line and then refuses the engine module.
    sitePath.write("sitecustomize.py",
        "import sys\n"
        "class Refuser:\n"
        "    def find_spec(self, name, path=None, target=None):\n"
        "        if name == 'TolvaEngine':\n"
        "            print('looking for', name)\n"
        "            raise ImportError('engine module refused')\n"
        "        return None\n"
        "sys.meta_path.insert(0, Refuser())\n");
    // The caller's PYTHONPATH is saved so it can be restored after the test. EXPECTs do not return
    // early, so the restore always runs.
    const char* oldPath = std::getenv("PYTHONPATH");
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PYTHONPATH", sitePath.path().c_str(), 1);
    tolva::test::TestHome home(tolva::test::TestHome::minimalEngineConfig(), "");
    {
        tolva::Engine engine(1, gArgv, scriptingOptions());
        std::string message;
        try {
            // Only a ScriptingException is caught. If initialise succeeds, message stays empty and
            // the check below fails.
            engine.initialise();
        } catch (const tolva::ScriptingException& exception) {
            message = exception.what();
        }
        EXPECT_EQ("Failed to import the main engine scripting module.", message);
        const std::string text = engine.getScripting()->getErrorString();
        // What was printed before the failure opens the error text.
        EXPECT_EQ(0u, text.find("looking for TolvaEngine\n")) << text;
        EXPECT_NE(std::string::npos, text.find("ImportError: engine module refused")) << text;
        // The error is consumed by the first read.
        EXPECT_EQ("", engine.getScripting()->getErrorString());
        engine.shutdown();
    }
    if (oldPath) {
        setenv("PYTHONPATH", savedPath.c_str(), 1);
    } else {
        unsetenv("PYTHONPATH");
    }
}

TEST(PythonRestartTest, EachEngineOfARestartStartsItsScriptsAfresh)
{
    tolva::test::TestHome home(tolva::test::TestHome::minimalEngineConfig(), "");
    // A module of the scripts' own, counting its imports, and changes to what the scripts share
    // with the interpreter: the module path, the built-in names, the standard library's modules.
    tolva::test::TempDir scripts;
    scripts.write("restartcounter.py", "imports = 0\n");
    tolva::EngineOptions options = scriptingOptions();
    int engines = 0;
    std::vector<std::string> seen;
    // Called once for each engine of the run. The first three games ask for a restart and the
    // fourth does not, so four engines are made.
    options.createGame = [&engines, &seen, &scripts]() -> tolva::GameBase* {
        ++engines;
        const bool restart = engines < 4;
        auto* game = new tolva::test::TestGame(1, restart);
        // engines is captured by value, so each game keeps its own engine number.
        game->onFrame = [&seen, &scripts, engines](tolva::test::TestGame&, unsigned int) {
            tolva::Python* python = Singleton<tolva::Engine>::getInstance()->getScripting();
            // Every value printed would show leftover state from an earlier engine: a previous
            // engine number, a second path entry, a count above 1 from a cached module, or a mark
            // still set on builtins.
            python->executeStatement("import builtins, sys, TolvaEngine\n"
                                     "previous = globals().get('engineNumber')\n"
                                     "engineNumber = "
                + std::to_string(engines)
                + "\n"
                  "sys.path.insert(0, r'"
                + scripts.path()
                + "')\n"
                  "import restartcounter\n"
                  "restartcounter.imports += 1\n"
                  "paths = sys.path.count(r'"
                + scripts.path()
                + "')\n"
                  "seenBefore = hasattr(builtins, 'restartMark')\n"
                  "builtins.restartMark = engineNumber\n"
                  "print('engine %d after %s: imports %d, path %d, mark %s' % (engineNumber, previous, "
                  "restartcounter.imports, paths, seenBefore))\n");
            // Records that the statement ran as __main__ in each engine.
            seen.push_back(bp::extract<std::string>(python->getGlobal("__name__"))());
        };
        return game;
    };
    tolva::Application application(1, gArgv, options);
    EXPECT_EQ(0, application.run());
    EXPECT_EQ(4, engines);
    EXPECT_EQ((std::vector<std::string>{"__main__", "__main__", "__main__", "__main__"}), seen);
    const std::string log = home.readEngineLog();
    // The log goes on across restarts: no engine's scripts saw anything of an earlier engine's.
    for (int engine = 1; engine <= 4; ++engine) {
        // The first number identifies the engine. The rest shows that nothing remained from the
        // engine before it.
        const std::string line = "engine " + std::to_string(engine) + " after None: imports 1, path 1, mark False";
        EXPECT_NE(std::string::npos, log.find(line)) << log;
    }
}

TEST(PythonEndTest, AFinaliserThatSchedulesAFreshListenerCannotKeepTheEndGoing)
{
    // A listener whose finaliser schedules a fresh one of its class (a re-arm) would refill what
    // the end releases at every release; the fresh one is refused as it is made. Three tries at
    // most, so that a failure ends.
    tolva::test::TestHome home(tolva::test::TestHome::minimalEngineConfig(), "");
    tolva::test::TempDir files;
    // Each try of the finaliser appends one line here, which is read after the run ends.
    const std::string record = files.file("rearms.txt");
    tolva::EngineOptions options = scriptingOptions();
    // record is captured by value, so the path outlives the scope that created it.
    options.createGame = [record]() -> tolva::GameBase* {
        auto* game = new tolva::test::TestGame(1);
        game->onFrame = [record](tolva::test::TestGame&, unsigned int) {
            // The finaliser's default arguments hold the singleton class and the path, because
            // they are evaluated when the function is defined.
            Singleton<tolva::Engine>::getInstance()->getScripting()->executeStatement(
                // Names are bound when the class is made: the end clears the main namespace first.
                "import TolvaEngine\n"
                "class Rearm(TolvaEngine.ScheduleListener):\n"
                "    tries = 0\n"
                "    def scheduled(self):\n"
                "        pass\n"
                "    def __del__(self, engine=TolvaEngine.TolvaSingleton, path='" + record + "'):\n"
                "        again = type(self)\n"
                "        if again.tries < 3:\n"
                "            again.tries += 1\n"
                "            with open(path, 'a') as record:\n"
                "                try:\n"
                "                    engine.getInstance().getTime().addSchedule(1000.0, again())\n"
                "                    record.write('re-armed\\n')\n"
                "                except RuntimeError as refusal:\n"
                "                    record.write('refused: %s\\n' % refusal)\n"
                "TolvaEngine.TolvaSingleton.getInstance().getTime().addSchedule(1000.0, Rearm())\n");
        };
        return game;
    };
    tolva::Application application(1, gArgv, options);
    EXPECT_EQ(0, application.run());
    const std::string refusal = "refused: The interpreter is ending: no engine object can be made any more.\n";
    // Exactly three refusals and no "re-armed" line: every attempt during the end was refused, and
    // none added a listener.
    EXPECT_EQ(refusal + refusal + refusal, tolva::test::readFile(record));
}

} // namespace
