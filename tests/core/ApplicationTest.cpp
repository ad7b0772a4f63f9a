// The program's algorithm in-process: engines one after another while restarts are asked for,
// "engine.cfg" carried from one engine to the next, and the one fatal line with exit status 1.
#include <gtest/gtest.h>

#include <CEGUI/Exceptions.h>
#include <OgreException.h>

#include <boost/python/errors.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/Application.h"
#include "core/ConfigFile.h"
#include "core/Engine.h"
#include "core/Exceptions.h"
#include "core/Log.h"
#include "support/TestGame.h"
#include "support/TestHome.h"

using tolva::Application;
using tolva::Engine;
using tolva::EngineOptions;
using tolva::GameBase;
using tolva::test::coreOptions;
using tolva::test::TestGame;
using tolva::test::TestHome;

namespace {

// The argument vector passed to every Application and Engine here; it is a mutable array ending in
// a null pointer because the constructors take char**.
char programName[] = "spindlewake";
char* programArgs[] = {programName, nullptr};

// Every fatal report on stderr starts with this text, and the whole-run tests build their expected
// lines from it.
const std::string FatalPrefix = "Brindlemoor: Fatal Error: ";

// What one whole run leaves behind: the exit status from run() and everything written to stderr
// while it ran.
struct Outcome {
    int status;
    std::string err;
};

// Capture starts before the Application is constructed, so anything printed while it is built is
// also in err.
Outcome runApplication(const EngineOptions& options)
{
    testing::internal::CaptureStderr();
    const int status = Application(1, programArgs, options).run();
    return {status, testing::internal::GetCapturedStderr()};
}

/// The fatal line, when stderr holds one (the engine log's console echo may go there too).
std::string fatalLine(const std::string& err)
{
    // Takes the first fatal line only; other stderr text, such as the log's echo, may come before
    // it.
    const std::size_t start = err.find(FatalPrefix);
    if (start == std::string::npos) {
        return std::string();
    }
    // The returned line keeps its newline, which is why every expected fatal line ends in "\n".
    return err.substr(start, err.find('\n', start) - start + 1);
}

// A null engine stands for the moments when no engine exists yet or any more.
std::string describe(std::exception_ptr error, Engine* engine = nullptr)
{
    return Application::describeFatalError(error, engine);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The fatal-error table

TEST(FatalErrorText, EachKindOfFailureGivesItsReason)
{
    // For each of these exception types, the fatal text is exactly the message the exception was
    // built with.
    EXPECT_EQ(describe(std::make_exception_ptr(tolva::IOException("disk"))), "disk");
    EXPECT_EQ(describe(std::make_exception_ptr(tolva::InvalidArgumentException("bad"))), "bad");
    EXPECT_EQ(describe(std::make_exception_ptr(std::runtime_error("plain"))), "plain");
    EXPECT_EQ(describe(std::make_exception_ptr(CEGUI::GenericException("gui went wrong"))), "gui went wrong");

    // The macro builds a fuller description around the message, so the test only checks that the
    // message appears in it.
    try {
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "no such thing", "here");
    } catch (...) {
        const std::string text = describe(std::current_exception());
        EXPECT_NE(text.find("no such thing"), std::string::npos) << text;
    }
    // A thrown value of no exception type at all still gets a fixed text instead of escaping.
    EXPECT_EQ(describe(std::make_exception_ptr(42)), "Unknown error.");
}

TEST(FatalErrorText, ScriptErrorsWithoutAnEngineAreUnknown)
{
    // Without an engine there is nothing to ask for interpreter text, so both kinds of script
    // error give the fixed fallback, even though the ScriptingException has a message of its own.
    EXPECT_EQ(
        describe(std::make_exception_ptr(tolva::ScriptingException("Failed to run."))), "Unknown scripting error.");
    EXPECT_EQ(describe(std::make_exception_ptr(boost::python::error_already_set())), "Unknown scripting error.");
}

TEST(FatalErrorText, ScriptErrorWithoutInterpreterTextGivesItsOwnMessage)
{
    // A home holding a minimal engine configuration, so an Engine can be built directly without a
    // whole run.
    TestHome home(TestHome::minimalEngineConfig(), "");
    // The result is the same whether or not scripting is enabled: the engine's empty text gives
    // way to a ScriptingException's own message, while error_already_set has no message and keeps
    // the fallback.
    for (bool scripting : {true, false}) {
        EngineOptions options = coreOptions();
        options.scripting = scripting;
        Engine engine(1, programArgs, options);
        EXPECT_EQ(describe(std::make_exception_ptr(tolva::ScriptingException("Failed to install loader.")), &engine),
            "Failed to install loader.");
        EXPECT_EQ(
            describe(std::make_exception_ptr(boost::python::error_already_set()), &engine), "Unknown scripting error.");
    }
}

// ---------------------------------------------------------------------------------------------
// Whole runs

TEST(ApplicationRun, FirstStartCopiesTheDefaultsRunsAndWritesTheConfigurationBack)
{
    TestHome home;
    const Outcome outcome = runApplication(coreOptions([] { return new TestGame(2, false); }));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(fatalLine(outcome.err), "");
    // controls.cfg is never written by the engine's write-back, so its presence shows the
    // first-start copy ran before the engine.
    EXPECT_TRUE(std::filesystem::is_regular_file(home.dataFile("controls.cfg")));
    // Written back in the configuration's own form: the unnamed section first, as "[]".
    EXPECT_EQ(home.readEngineConfig().rfind("[]\nConsole Enable=yes\n", 0), 0u) << home.readEngineConfig();
    // run() leaves no engine singleton behind, so later tests start without one.
    EXPECT_EQ(Engine::getInstance(), nullptr);
}

TEST(ApplicationRun, RestartBuildsANewEngineThatReadsWhatTheFirstStored)
{
    TestHome home(TestHome::minimalEngineConfig(), "");
    int enginesBuilt = 0;
    std::string seenBySecond;
    EngineOptions options = coreOptions([&]() -> GameBase* {
        ++enginesBuilt;
        // The count is copied when each game is built, so each frame callback knows which engine
        // it belongs to while the shared counter keeps rising.
        const int number = enginesBuilt;
        // Only the first game gets true as its second argument, and the run must end after exactly
        // two engines.
        auto* game = new TestGame(1, number == 1);
        game->onFrame = [number, &seenBySecond](TestGame&, unsigned int) {
            Engine* engine = Engine::getInstance();
            if (number == 1) {
                // The marker lives only in the first engine's configuration; the second engine
                // sees it only if engine.cfg is written back between engines and read again.
                engine->getConfigFile()->setValue("Game", tolva::ConfigFile::PT_INT, "Restart Marker", boost::any(42));
                engine->getLog()->logMessage("first engine was here");
            } else {
                // The second engine reads the value as text, so the int 42 stored by the first
                // comes back as "42".
                seenBySecond = engine->getConfigFile()->getValueString("Game", "Restart Marker");
            }
        };
        return game;
    });

    const Outcome outcome = runApplication(options);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(fatalLine(outcome.err), "");
    EXPECT_EQ(enginesBuilt, 2);
    EXPECT_EQ(seenBySecond, "42");
    EXPECT_NE(home.readEngineConfig().find("[Game]\nRestart Marker=42\n"), std::string::npos);
    // The restarted engine's log keeps what the first engine wrote.
    EXPECT_NE(home.readEngineLog().find("first engine was here"), std::string::npos);
}

/// A game whose start fails after the modules before it have started.
class FailingStartGame : public TestGame {
public:
    // The base initialise runs first, so the modules started before the game are running when the
    // throw happens.
    void initialise() override
    {
        TestGame::initialise();
        throw tolva::IOException("Start broke.");
    }
};

TEST(ApplicationRun, AFailureInInitialiseOrRunShutsDownWhatStartedAndLeavesTheConfigurationAlone)
{
    // One failure scenario: the game factory, the expected fatal message, and the modules expected
    // to be shut down, in order.
    struct Case {
        const char* name;
        std::function<GameBase*()> createGame;
        std::string message;
        std::vector<std::string> shutdowns;
    };
    const std::vector<Case> cases = {
        {"running",
            [] {
                auto* game = new TestGame(0, false);
                game->onFrame = [](TestGame&, unsigned int frame) {
                    // Fails on frame 3, after the game module has finished starting.
                    if (frame == 3) {
                        throw tolva::IOException("Something broke.");
                    }
                };
                return static_cast<GameBase*>(game);
            },
            "Something broke.", {"game", "time", "log"}},
        {"starting", [] { return static_cast<GameBase*>(new FailingStartGame); }, "Start broke.", {"time", "log"}},
    };
    for (const Case& c : cases) {
        // The comment line is not kept by a write-back, so finding it still first afterwards shows
        // that nothing was written after the failure.
        TestHome home("# kept\n" + TestHome::minimalEngineConfig(), "");
        std::vector<std::string> shutdowns;
        std::vector<std::string> deletions;
        EngineOptions options = coreOptions(c.createGame);
        // The trace callback reports each module step, and the test records only shutdowns and
        // deletions. The game is shut down only when its start finished, but all four modules are
        // deleted in the same order in both cases.
        options.trace = [&](const char* step, const char* module) {
            if (std::string(step) == "shutdown") {
                shutdowns.push_back(module);
            } else if (std::string(step) == "delete") {
                deletions.push_back(module);
            }
        };
        const Outcome outcome = runApplication(options);
        EXPECT_EQ(outcome.status, 1) << c.name;
        EXPECT_EQ(fatalLine(outcome.err), FatalPrefix + c.message + "\n") << c.name;
        EXPECT_EQ(shutdowns, c.shutdowns) << c.name;
        EXPECT_EQ(deletions, std::vector<std::string>({"game", "time", "log", "config"})) << c.name;
        EXPECT_EQ(Engine::getInstance(), nullptr) << c.name;
        EXPECT_EQ(home.readEngineConfig().rfind("# kept\n", 0), 0u) << c.name;
    }
}

TEST(ApplicationRun, ScriptErrorsAreDescribedWithTheEngineThatExists)
{
    TestHome home(TestHome::minimalEngineConfig(), "");
    // While the first engine is built there is no engine to ask.
    Outcome outcome = runApplication(coreOptions([]() -> GameBase* { throw tolva::ScriptingException("ctor"); }));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(fatalLine(outcome.err), FatalPrefix + "Unknown scripting error.\n");

    // While an engine runs, it is asked, and its empty text gives way to the exception's own.
    outcome = runApplication(coreOptions([] {
        auto* game = new TestGame(0, false);
        // This throw happens inside a running engine; its empty interpreter text gives way to the
        // exception's own message.
        game->onFrame = [](TestGame&, unsigned int) { throw tolva::ScriptingException("Script failed."); };
        return static_cast<GameBase*>(game);
    }));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(fatalLine(outcome.err), FatalPrefix + "Script failed.\n");
    // The singleton is cleared after a failure too.
    EXPECT_EQ(Engine::getInstance(), nullptr);
}

TEST(ApplicationRun, ScriptErrorWhileTheSecondEngineIsBuiltHasNoEngine)
{
    TestHome home(TestHome::minimalEngineConfig(), "");
    int built = 0;
    const Outcome outcome = runApplication(coreOptions([&built]() -> GameBase* {
        // The first engine runs and asks for a restart; the throw on the second build happens
        // before a second engine exists.
        if (++built == 2) {
            throw tolva::ScriptingException("second");
        }
        return new TestGame(1, true);
    }));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(fatalLine(outcome.err), FatalPrefix + "Unknown scripting error.\n");
}

TEST(ApplicationRun, FailedWriteBackIsReportedAfterTheEngineIsGone)
{
    TestHome home(TestHome::minimalEngineConfig(), "");
    bool destroyedBeforeReport = false;
    EngineOptions options = coreOptions([&home] {
        auto* game = new TestGame(1, true);
        // Runs during the frame, so the data directory is already a plain file when the
        // configuration is written back at the end.
        game->onFrame = [&home](TestGame&, unsigned int) {
            // A plain file where the data directory was: nothing can be written there any more.
            std::filesystem::remove_all(home.dataDirectory());
            std::ofstream(home.dataDirectory()) << "in the way";
        };
        return static_cast<GameBase*>(game);
    });
    const Outcome outcome = runApplication(options);
    // Read after run() returns: the singleton is cleared even though the write-back failed.
    destroyedBeforeReport = Engine::getInstance() == nullptr;
    EXPECT_EQ(outcome.status, 1);
    // The message joins the fixed output text, the target path, and the system's reason why its
    // parent cannot hold a new file.
    EXPECT_EQ(fatalLine(outcome.err),
        FatalPrefix + "Failed to open configuration file for output. Cannot write '" + home.dataFile("engine.cfg")
            + "': no new file can be made in '" + home.dataDirectory() + "': Not a directory.\n");
    EXPECT_TRUE(destroyedBeforeReport);
}

TEST(ApplicationRun, MissingHomeEndsBeforeAnyEngine)
{
    TestHome home;
    // HOME is removed after TestHome has set it up, so nothing can be placed under a home.
    unsetenv("HOME");
    bool built = false;
    const Outcome outcome = runApplication(coreOptions([&built]() -> GameBase* {
        built = true;
        return new TestGame();
    }));
    EXPECT_EQ(outcome.status, 1);
    // The whole of stderr is this one line, so nothing else was reported before the failure.
    EXPECT_EQ(outcome.err, FatalPrefix + "Value of environment variable HOME was not found.\n");
    // The factory is never called: HOME is resolved before any engine is built.
    EXPECT_FALSE(built);
}
