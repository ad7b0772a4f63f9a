/*
 * Starts the runnable tree's bin/spindlewake in a forked child, working in bin/, with any extra
 * environment variables and an optional launcher command in front of it. The child's standard
 * output and error go to files in a TempDir the object owns, and the test then polls. waitForText
 * rereads a file every 50 ms, and waitForExit and hasEnded reap the child with non-blocking
 * waitpid calls. hasEnded stores the status once, so later calls return the same value. killAll is
 * the common way out on timeout and in the destructor, so no test leaves a child running.
 */
#include "RunningProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace tolva::test {

namespace {

using Clock = std::chrono::steady_clock;
// 50 ms between checks, so a 60-second wait makes at most about 1200 file reads or waitpid calls.
const auto PollInterval = std::chrono::milliseconds(50);

} // namespace

RunningProgram::RunningProgram(
    const std::vector<std::pair<std::string, std::string>>& environment, const std::vector<std::string>& launcher)
{
    // The paths and the argument vector are built before fork, so the child only uses strings that
    // are already made.
    const std::string out = mOutputs.file("out.txt");
    const std::string err = mOutputs.file("err.txt");
    const std::string program = std::string(TOLVA_TREE_DIR) + "/bin/spindlewake";
    // The argument vector holds the launcher's words, then the program's path, then the
    // terminating null. The program itself gets no arguments. The pointers refer to strings that
    // outlive execvp in the child.
    std::vector<char*> arguments;
    for (const std::string& argument : launcher) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(const_cast<char*>(program.c_str()));
    arguments.push_back(nullptr);
    // In the parent, mPid is the child's pid, or -1 if fork failed; the destructor's mPid > 0
    // check skips the failed case.
    mPid = fork();
    if (mPid == 0) {
        // The shipped engine.cfg names paths such as ../media/spindlewake.7z, which resolve only
        // from bin/. Exit status 120 marks a chdir that failed, before the program ever ran.
        if (chdir(TOLVA_TREE_DIR "/bin") != 0) {
            _exit(120);
        }
        // The variables are set in the child only, so the test process's own environment stays as
        // it was for the next run.
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
#if defined(__SANITIZE_ADDRESS__)
        // The whole program's end leaves the interpreter's own objects, which only the suites that
        // unwind whole stacks can tell from the engine's leaks; here the exit status must be the
        // program's own.
        const char* options = getenv("ASAN_OPTIONS");
        // The child's existing ASAN_OPTIONS are kept and detect_leaks=0 is appended; a later
        // option of the same name overrides an earlier one.
        setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
#endif
        // Descriptors 1 and 2 become the truncated files, so standardError() and standardOutput()
        // read only this run's text.
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        // execvp searches PATH, which lets a launcher such as timeout be named bare. Status 121
        // means exec itself failed.
        execvp(arguments[0], arguments.data());
        _exit(121);
    }
}

RunningProgram::~RunningProgram()
{
    // The destructor kills only a child that has not been reaped. The blocking waitpid then
    // collects the killed child, so no zombie stays behind.
    if (mPid > 0 && !mEnded) {
        killAll();
        waitpid(mPid, nullptr, 0);
    }
}

void RunningProgram::killAll() const
{
    // A launcher such as timeout runs the program in a process group of its own.
    kill(-mPid, SIGKILL);
    // When the pid is not a process group leader, the group kill above fails, and this call still
    // reaches the process.
    kill(mPid, SIGKILL);
}

bool RunningProgram::hasEnded()
{
    // After the first reap, the pid may be reused, so it is never waited on again; the stored
    // status answers instead.
    if (mEnded) {
        return true;
    }
    int status = 0;
    if (waitpid(mPid, &status, WNOHANG) == mPid) {
        mEnded = true;
        // Normal exits keep their code. A signal death maps to 128 plus the signal, so SIGTERM
        // (15) gives 143, as the tests expect for a program the second signal ended.
        mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return mEnded;
}

bool RunningProgram::waitForText(const std::string& file, const std::string& text, double seconds) const
{
    const Clock::time_point end
        = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        if (readFile(file).find(text) != std::string::npos) {
            return true;
        }
        // hasEnded updates the cached state, hence the cast. Reaping here still lets a later
        // waitForExit return the stored status.
        if (const_cast<RunningProgram*>(this)->hasEnded()) {
            // Reads once more after the end, because the program may have written the text just
            // before it exited, after the previous read.
            return readFile(file).find(text) != std::string::npos;
        }
        std::this_thread::sleep_for(PollInterval);
    }
    return false;
}

void RunningProgram::sendSignal(int signal) const
{
    kill(mPid, signal);
}

int RunningProgram::waitForExit(double seconds)
{
    const Clock::time_point end
        = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!hasEnded() && Clock::now() < end) {
        std::this_thread::sleep_for(PollInterval);
    }
    // Not ended within the time: the child is killed and reaped, and -1 is returned whatever
    // signal ended it. That lets a hang be told apart from 128 plus a signal.
    if (!hasEnded()) {
        killAll();
        waitpid(mPid, nullptr, 0);
        mEnded = true;
        mStatus = -1;
    }
    return mStatus;
}

std::string RunningProgram::standardError() const
{
    return readFile(mOutputs.file("err.txt"));
}

std::string RunningProgram::standardOutput() const
{
    return readFile(mOutputs.file("out.txt"));
}

std::string shippedFile(const std::string& name)
{
    return readFile(std::string(TOLVA_TREE_DIR) + "/cfg/" + name);
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::string::size_type at = text.find(from);
    // Only the first occurrence is replaced. With no match the text comes back unchanged, so a
    // caller whose pattern is gone silently runs the unaltered file.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The Python wraps builtins.exec. A call without globals takes them from the calling frame, and
// locals too unless they are given. After the first exec whose globals carry __name__
// 'scripts.game.Game', the plain exec is put back and the named function gets that namespace's
// Game class. The text imports neither builtins nor sys, so the code before it must.
std::string onceGameClassIsMade(const std::string& function)
{
    // The game's loader runs each script module's text through exec: the first run in the game
    // module's namespace is the moment its class exists and no frame has run.
    return "plainExec = builtins.exec\n"
           "def watchingExec(source, globals=None, locals=None, *rest):\n"
           "    if globals is None:\n"
           "        caller = sys._getframe(1)\n"
           "        globals, locals = caller.f_globals, caller.f_locals if locals is None else locals\n"
           "    plainExec(source, globals, locals, *rest)\n"
           "    if isinstance(globals, dict) and globals.get('__name__') == 'scripts.game.Game':\n"
           "        builtins.exec = plainExec\n"
           "        " + function + "(globals['Game'])\n"
           "builtins.exec = watchingExec\n";
}

} // namespace tolva::test
