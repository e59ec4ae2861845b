#!/usr/bin/env python3
"""list_tests.py FILE...: the id of every test in the given test files, one a line, as
unittest would run them (Module.Class.method), followed by " real-time" for the tests whose
class says `real_time = True` (they lose what they test when the machine is busy, so the
build runs them apart). The build runs each as a test of its own."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def tests(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from tests(item)
        else:
            yield item


for path in sys.argv[1:]:
    module = os.path.splitext(os.path.basename(path))[0]
    suite = unittest.defaultTestLoader.loadTestsFromName(module)
    for test in tests(suite):
        test_id = test.id()
        if test_id.startswith("unittest.loader."):
            sys.exit("list_tests.py: %s cannot be loaded" % path)
        print(test_id + (" real-time" if getattr(test, "real_time", False) else ""))
