"""The authors' list of the script modules' classes and members (docs/script-api.md) names what the
modules hold, no more and no less. With TOLVA_WRITE_SCRIPT_API set, the list is written anew
instead (`cmake --build build --target script_api`)."""
import difflib
import importlib.util
import os
import unittest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
LIST = os.path.join(SOURCE, "docs", "script-api.md")


def generator():
    spec = importlib.util.spec_from_file_location("script_api", os.path.join(SOURCE, "tools", "script_api.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class TheScriptApiList(unittest.TestCase):
    def test_names_every_class_and_member_the_modules_hold(self):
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


if __name__ == "__main__":
    unittest.main()
