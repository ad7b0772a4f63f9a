// Reading pickled files admits plain data only: a file that would import or call something is
// refused before anything runs, while every kind of file the program and the older program wrote
// still reads.
#include "core/Engine.h"
#include "core/Exceptions.h"
#include "scripting/Python.h"
#include "support/TempDir.h"
#include "support/TestGame.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <boost/python.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace bp = boost::python;

namespace {

// The engine is built with an argument count of 1 and this array, which holds that one name
// followed by the null entry an argv array ends with.
char gProgramName[] = "spindlewake";
char* gArgv[] = {gProgramName, nullptr};

// Each test gets an engine of its own with only scripting enabled. The engine lives in a test home
// with the minimal config and no controls file, and its pickle files go in a temporary directory.
// The members are declared home and files before engine, so both exist before SetUp builds the
// engine and are destroyed only after it.
class UnpicklerTest : public ::testing::Test {
protected:
    // The engine is initialised before getScripting is called. The Call class, os and pickle that
    // the statement defines are the names every row's expression in writePickle relies on.
    void SetUp() override
    {
        tolva::EngineOptions options = tolva::test::coreOptions();
        options.scripting = true;
        mEngine = std::make_unique<tolva::Engine>(1, gArgv, options);
        mEngine->initialise();
        mPython = mEngine->getScripting();
        // Pickles are made by the interpreter itself: __reduce__ makes pickling write a call.
        mPython->executeStatement("import os, pickle\n"
                                  "class Call:\n"
                                  "    def __init__(self, function, *arguments):\n"
                                  "        self.function, self.arguments = function, arguments\n"
                                  "    def __reduce__(self):\n"
                                  "        return self.function, self.arguments\n");
    }

    void TearDown() override
    {
        // A refused read leaves an error in the interpreter, which the tests read through
        // getErrorString. Clearing it here means shutdown starts with no error pending.
        PyErr_Clear();
        mEngine->shutdown();
        // The engine is destroyed here, at the end of each test, rather than when the fixture
        // object goes.
        mEngine.reset();
    }

    /// Writes the pickle that the Python expression evaluates to (bytes) into a file.
    std::string writePickle(const std::string& name, const std::string& expression)
    {
        // Rows of one test reuse the same name, so each write replaces the previous row's file.
        // The 'wb' mode truncates it first.
        const std::string path = mFiles.file(name);
        // The interpreter itself writes the bytes, so the expression may build them with pickle,
        // Call or plain bytes literals. The count that write returns is ignored.
        mPython->executeStatement("open(" + quoted(path) + ", 'wb').write(" + expression + ")\n");
        return path;
    }

    // Makes a Python string literal of the text by wrapping it in single quotes; it is used for
    // paths and for the shell command.
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }

    std::string repr(const bp::object& value)
    {
        // PyObject_Repr returns a new reference, which the handle takes over; a null result makes
        // the handle throw. The Python text form is what the rows' expected values are compared
        // with.
        return bp::extract<std::string>(bp::object(bp::handle<>(PyObject_Repr(value.ptr()))))();
    }

    tolva::test::TestHome mHome{tolva::test::TestHome::minimalEngineConfig(), ""};
    tolva::test::TempDir mFiles;
    std::unique_ptr<tolva::Engine> mEngine;
    tolva::Python* mPython = nullptr;
};

// A row passes only if all three checks hold: the read throws ScriptingException with a message
// naming the file, the interpreter's error says "UnpicklingError: refused", and the marker file
// was never created.
TEST_F(UnpicklerTest, APickleThatWouldRunCodeIsRefusedAndTheCodeNeverRuns)
{
    const std::string marker = mFiles.file("ran");
    // The shell command becomes a Python literal pasted into the expressions: if any pickled call
    // ran, `touch` would create the marker.
    const std::string command = quoted("touch " + marker);
    struct Row {
        const char* what;
        std::string expression;
    };
    // The last rows hold plain data, but protocols 2 and 4 write a set or a byte array by naming
    // its class. They are refused just like calls, while the next test shows the protocol 4 and 5
    // forms of the same values reading.
    const Row rows[] = {
        {"a shell command, protocol 0", "pickle.dumps((Call(os.system, " + command + "),), 0)"},
        {"a shell command, protocol 2", "pickle.dumps((Call(os.system, " + command + "),), 2)"},
        {"a shell command, protocol 4", "pickle.dumps((Call(os.system, " + command + "),), 4)"},
        {"eval of a statement", "pickle.dumps((Call(eval, \"__import__('os').system(" + command + ")\"),), 2)"},
        {"an object built by its class",
            "b\"(S'x'\\nios\\nsystem\\n.\".replace(b\"'x'\", (\"'touch \" + " + quoted(marker) + " + \"'\").encode())"},
        {"the byte-string global with another codec",
            "pickle.dumps((Call(__import__('_codecs').encode, 'x', 'rot13'),), 2)"},
        {"the empty-byte-string global asked for memory", "pickle.dumps((Call(bytes, 10**9),), 2)"},
        {"a call inside a dictionary", "pickle.dumps(({'key': Call(os.system, " + command + ")},), 2)"},
        {"a set as protocol 2 writes it (its class by name)", "pickle.dumps(({1, 2},), 2)"},
        {"a byte array as protocol 4 writes it (its class by name)", "pickle.dumps((bytearray(b'x'),), 4)"},
        {"a frozenset of protocol 4 holding a call",
            "pickle.dumps((frozenset({Call(os.system, " + command + ")}),), 4)"},
    };
    for (const Row& row : rows) {
        const std::string path = writePickle("bad.cfg", row.expression);
        try {
            mPython->unpickleObject<bp::tuple>(path);
            // ADD_FAILURE does not stop the test, so the remaining rows still run after one that
            // was read.
            ADD_FAILURE() << row.what << ": read";
        } catch (const tolva::ScriptingException& exception) {
            EXPECT_EQ("Failed to unpickle object from file: " + path + ".", std::string(exception.what())) << row.what;
        }
        // The error text is checked even when the read wrongly succeeded, so that row fails twice
        // with its name attached.
        const std::string error = mPython->getErrorString();
        EXPECT_NE(std::string::npos, error.find("UnpicklingError: refused")) << row.what << ": " << error;
        EXPECT_FALSE(std::filesystem::exists(marker)) << row.what << ": the code ran";
        // Removing the marker keeps a row whose code ran from failing every later row too.
        // Removing a file that does not exist just returns false.
        std::filesystem::remove(marker);
    }
}

// Every row must read back, and the repr of what it reads must equal the row's value exactly. The
// rows cover protocols 0 to 5 and the older program's hand-written files.
TEST_F(UnpicklerTest, PlainDataOfEveryWriterStillReads)
{
    struct Row {
        const char* what;
        std::string expression;
        const char* value;
    };
    const Row rows[] = {
        {"byte strings as Python 3 writes them in protocol 2", "pickle.dumps((b'abc', b'', b'\\xe4'), 2)",
            "(b'abc', b'', b'\\xe4')"},
        {"text, numbers and booleans in protocol 2", "pickle.dumps(('t\\u00e9xt', 1, -2**70, 1.5, True), 2)",
            "('t\xc3\xa9xt', 1, -1180591620717411303424, 1.5, True)"},
        {"byte strings of protocol 3", "pickle.dumps((b'abc',), 3)", "(b'abc',)"},
        {"a protocol 0 file of the older program", "b\"((I1\\nF2.5\\nS'name'\\np0\\ntg0\\nI01\\nt.\"",
            "((1, 2.5, b'name'), b'name', True)"},
        {"a Latin-1 byte string of the older program", "b'\\x80\\x02U\\x08Vorw\\xe4rts\\x85.'", "(b'Vorw\\xe4rts',)"},
        {"a tuple shared many times", "pickle.dumps(((1,),) * 3, 2)", "((1,), (1,), (1,))"},
        {"lists, one holding itself", "(lambda l: (l.append(l), pickle.dumps(([2], l), 2))[1])([3])",
            "([2], [3, [...]])"},
        {"None and dictionaries of plain values",
            "pickle.dumps((None, 1, [2, {}], {'a': (None,), 2: [b'x'], (3, None): {}}), 2)",
            "(None, 1, [2, {}], {'a': (None,), 2: [b'x'], (3, None): {}})"},
        {"a dictionary holding itself", "(lambda d: (d.update(me=d), pickle.dumps((d,), 2))[1])({})",
            "({'me': {...}},)"},
        {"sets and frozensets of protocol 4 and 5", "pickle.dumps(({1: {2}}, frozenset({(3, frozenset())})), 4)",
            "({1: {2}}, frozenset({(3, frozenset())}))"},
        {"a set of protocol 5 in a list", "pickle.dumps(([set(), {b'x'}],), 5)", "([set(), {b'x'}],)"},
        {"a value stored at the memo's last index",
            "b'\\x80\\x02K\\x01r\\xff\\xff\\xff\\xff0j\\xff\\xff\\xff\\xff\\x85.'", "(1,)"},
        {"byte arrays of protocol 5", "pickle.dumps((bytearray(b'a\\x00b'), [bytearray()]), 5)",
            "(bytearray(b'a\\x00b'), [bytearray(b'')])"},
    };
    // Each row overwrites good.cfg.
    for (const Row& row : rows) {
        const std::string path = writePickle("good.cfg", row.expression);
        try {
            // Comparing reprs checks shared and self-referring objects too. For example, the list
            // holding itself must come back as "[3, [...]]", so the reader has to rebuild the
            // reference from the memo instead of refusing or copying it.
            EXPECT_EQ(row.value, repr(mPython->unpickleObject<bp::tuple>(path))) << row.what;
        } catch (const tolva::ScriptingException&) {
            // A refusal becomes a failure that reports the interpreter's error, and the loop goes
            // on to the next row.
            ADD_FAILURE() << row.what << ": " << mPython->getErrorString();
        }
    }
}

// Rows with an empty refusal must read. Every other row must be refused with the prefix and its
// own ending: nesting past 100, more than 1000000 hashing steps, or too many keys that share a
// hash.
TEST_F(UnpicklerTest, KeysWhoseHashingWouldOverflowTheStackOrNeverEndAreRefused)
{
    // Tuples nested in one another by the opcode that wraps the top of the stack in a tuple, as
    // deep as no pickler writes them (the interpreter's own refuses to); 500000 levels overflow
    // the stack of a reader that hashes them.
    mPython->executeStatement("def nested(depth):\n"
                              "    return b')' + b'\\x85' * (depth - 1)\n"
                              "def halves(levels):\n"
                              "    t = ()\n"
                              "    for _ in range(levels):\n"
                              "        t = (t, t)\n"
                              "    return pickle.dumps(t, 2)[2:-1]\n");
    // These are the endings of the refusal messages; the loop looks for them with find, after the
    // common prefix.
    const std::string tooDeep = "more than 100 deep";
    const std::string tooLong = "would take more than 1000000 steps";
    struct Row {
        const char* what;
        std::string expression; ///< a pickle holding one dictionary, set or frozenset
        std::string refusal;    ///< the end of the refusal, or empty when the file reads
    };
    // Slicing [2:-1] drops the protocol header and final stop opcode of a pickle so its body can
    // be spliced in. halves(90) shares each half, so the file stays small, yet hashing it naively
    // visits 2**90 tuples. A 1 MB text read 40000 times passes, because text keeps its hash; a 1
    // MB integer does not. Two colliding keys in each of 1000 dictionaries read, unlike 20000
    // colliding keys in one. nested(100) is the deepest that reads and nested(101) is refused.
    const Row rows[] = {
        {"a dictionary key nested 500000 deep", "b'\\x80\\x02}' + nested(500000) + b'K\\x01s\\x85.'", tooDeep},
        {"one among the keys of a marked group", "b'\\x80\\x02}(K\\x01K\\x02' + nested(1000) + b'K\\x03u\\x85.'",
            tooDeep},
        {"a key of a dictionary built at once", "b'(' + nested(1000) + b'K\\x01d\\x85.'", tooDeep},
        {"a set element, protocol 4", "b'\\x80\\x04\\x8f(' + nested(1000) + b'\\x90\\x85.'", tooDeep},
        {"a frozenset element, protocol 4", "b'\\x80\\x04(' + nested(1000) + b'\\x91\\x85.'", tooDeep},
        {"a key one level too deep", "b'\\x80\\x02}' + nested(101) + b'K\\x01s\\x85.'", tooDeep},
        {"a key of shared halves, 2**90 tuples to hash", "b'\\x80\\x02}' + halves(90) + b'K\\x01s\\x85.'", tooLong},
        {"a hundred keys sharing halves, 2**16 tuples each",
            "b'\\x80\\x02}(' + b''.join(b'K' + bytes([n]) + halves(15) + b'\\x86K\\x00' for n in range(100))"
            " + b'u\\x85.'",
            tooLong},
        // One 1 MB integer, written once and named again from the memo: each use hashes it whole.
        {"a 1 MB integer used as a key 40000 times",
            "b'\\x80\\x02}(' + pickle.dumps(2**(8 << 20) - 1, 2)[2:-1] + b'q\\x00K\\x00'"
            " + b'h\\x00K\\x00' * 39999 + b'u\\x85.'",
            tooLong},
        {"a 1 MB integer as a set element 40000 times, protocol 4",
            "b'\\x80\\x04\\x8f(' + pickle.dumps(2**(8 << 20) - 1, 2)[2:-1] + b'q\\x00'"
            " + b'h\\x00' * 39999 + b'\\x90\\x85.'",
            tooLong},
        {"the same 1 MB integer hashed in a tuple key 40000 times",
            "b'\\x80\\x02}(' + pickle.dumps(2**(8 << 20) - 1, 2)[2:-1] + b'q\\x00\\x85K\\x00'"
            " + b'h\\x00\\x85K\\x00' * 39999 + b'u\\x85.'",
            tooLong},
        // Integers (2**61 - 1) * k hash alike: each new key is compared with all before it.
        {"20000 integer keys of one hash",
            "b'\\x80\\x02}(' + b''.join(pickle.dumps(k * (2**61 - 1), 2)[2:-1] + b'K\\x00' for k in range(1, "
            "20001)) + b'u\\x85.'",
            "share a hash"},
        {"-1 and -2, which hash alike, as keys of a thousand dictionaries",
            "b'\\x80\\x02(' + b'}(J\\xff\\xff\\xff\\xffK\\x00J\\xfe\\xff\\xff\\xffK\\x00u' * 1000 + b't\\x85.'", ""},
        // Text keeps its hash once made: a long name used as a key again and again costs once.
        {"a 1 MB text used as a key 40000 times",
            "b'\\x80\\x02}(' + pickle.dumps('k' * (1 << 20), 2)[2:-1] + b'q\\x00K\\x00'"
            " + b'h\\x00K\\x00' * 39999 + b'u\\x85.'",
            ""},
        {"keys and elements nested as deep as a file may nest them",
            "b'\\x80\\x04}' + nested(100) + b'K\\x01s\\x8f(' + nested(100) + b'\\x90\\x86.'", ""},
    };
    // Each row overwrites deep.cfg.
    for (const Row& row : rows) {
        const std::string path = writePickle("deep.cfg", row.expression);
        try {
            const bp::tuple read = mPython->unpickleObject<bp::tuple>(path);
            // A row that was expected to be refused fails here when the file reads.
            EXPECT_EQ("", row.refusal) << row.what << ": read";
        } catch (const tolva::ScriptingException&) {
            const std::string error = mPython->getErrorString();
            // A refusal must be expected by the row, must carry the common prefix, and must end
            // with the row's own reason, so a refusal for the wrong cause still fails.
            EXPECT_NE("", row.refusal) << row.what << ": " << error;
            EXPECT_NE(std::string::npos, error.find("UnpicklingError: refused: ")) << row.what << ": " << error;
            EXPECT_NE(std::string::npos, error.find(row.refusal)) << row.what << ": " << error;
        }
    }
}

} // namespace
