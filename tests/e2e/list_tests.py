#!/usr/bin/env python3
"""list_tests.py FILE...: the id of every test in the given test files, one a line, as
unittest would run them (Module.Class.method). The build runs each as a test of its own."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def ids(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from ids(item)
        else:
            yield item.id()


for path in sys.argv[1:]:
    module = os.path.splitext(os.path.basename(path))[0]
    suite = unittest.defaultTestLoader.loadTestsFromName(module)
    for test_id in ids(suite):
        if test_id.startswith("unittest.loader."):
            sys.exit("list_tests.py: %s cannot be loaded" % path)
        print(test_id)
