"""The authors' list of the script modules' classes and members (docs/script-api.md) names what the
modules hold, with each call's signature, no more and no less; the shipped modules carry no
docstrings. With TOLVA_SCRIPT_SIGNATURES set the modules are those of `script_api_runner`, built
with their signatures, and the list is checked (with TOLVA_WRITE_SCRIPT_API also set, written
anew: `cmake --build build --target script_api`); without it they are the shipped ones."""
import difflib
import importlib.util
import os
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
LIST = os.path.join(SOURCE, "docs", "script-api.md")
SIGNED = bool(os.environ.get("TOLVA_SCRIPT_SIGNATURES"))


def generator():
    spec = importlib.util.spec_from_file_location("script_api", os.path.join(SOURCE, "tools", "script_api.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class TheScriptApiList(unittest.TestCase):
    def test_names_every_class_member_and_signature_the_modules_hold(self):
        api = generator()
        made = api.listing()
        if os.environ.get("TOLVA_WRITE_SCRIPT_API"):
            with open(LIST, "w") as out:
                out.write(made)
            return
        with open(LIST) as written:
            kept = written.read()
        differences = list(difflib.unified_diff(kept.splitlines(), made.splitlines(), "docs/script-api.md",
                                                "the modules", lineterm="", n=1))
        if differences:
            self.fail("docs/script-api.md differs from the script modules; regenerate it with: %s\n%s"
                      % (api.REGENERATE, "\n".join(differences[:60])))

    def test_refuses_a_note_for_a_call_the_modules_lack(self):
        api = generator()
        stray = os.path.join(os.environ.get("TMPDIR", "/tmp"), "script-api-notes-%d.txt" % os.getpid())
        with open(api.NOTES_FILE) as notes, open(stray, "w") as out:
            out.write(notes.read() + "\nTolvaEngine.MeshObject.attachObjectToBones: a call that is not there\n")
        try:
            with self.assertRaisesRegex(api.ApiError, r"TolvaEngine\.MeshObject\.attachObjectToBones"):
                api.listing(stray)
        finally:
            os.remove(stray)


class TheShippedModules(unittest.TestCase):
    def test_carry_no_docstrings(self):
        calls, documented = [], []
        for name, cls in generator().classes():
            if cls.__doc__ is not None:
                documented.append(name)
            for member in vars(cls):
                value = getattr(cls, member)
                if type(value).__module__ == "Boost.Python" and type(value).__name__ == "function":
                    calls.append(name + "." + member)
                    if value.__doc__ is not None:
                        documented.append(name + "." + member)
        self.assertIn("TolvaEngine.MeshObject.attachObjectToBone", calls)
        self.assertEqual([], documented)


def load_tests(loader, tests, pattern):
    return loader.loadTestsFromTestCase(TheScriptApiList if SIGNED else TheShippedModules)


if __name__ == "__main__":
    unittest.main()
