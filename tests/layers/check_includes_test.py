#!/usr/bin/env python3
"""The build's include check (cmake/check_includes.py): on a small fixture program it must name
each include that crosses a layer, and nothing else; on the real tree it must pass."""

import argparse
import os
import subprocess
import sys
import unittest

ARGS = None


def run(*args):
    p = subprocess.run([sys.executable, ARGS.checker, *args], capture_output=True, text=True)
    errors = [line for line in p.stderr.splitlines() if ': error: ' in line]
    return p.returncode, errors, p.stderr


class Fixture(unittest.TestCase):
    def check(self, *args):
        return run('--root', ARGS.fixture, '--manifest', os.path.join(ARGS.fixture, 'layers.txt'), *args)

    def test_each_library(self):
        cases = [
            # library, the errors it must report (file:line and what is wrong)
            ('mid', []),
            ('ext', ['ext/Reach.cpp:2: error: "base/Base.h" belongs to base, which ext does not link '
                     '(ext links nothing)']),
            ('base', ['base/Up.cpp:2: error: "top/Top.h" belongs to top, which base does not link '
                      '(base links nothing)']),
            ('top', ['top/Top.cpp:3: error: "Viewcore/src/os/Priv.h" is inside the engine '
                     '(Viewcore/src/os/Priv.h); the program may include only the engine\'s public '
                     'headers (Viewcore/include/)',
                     'top/Top.cpp:5: error: "os/Priv.h" is the engine\'s private Viewcore/src/os/Priv.h; '
                     'the program may include only the engine\'s public headers (Viewcore/include/)']),
        ]
        for library, expected in cases:
            with self.subTest(library=library):
                rc, errors, _ = self.check('--library', library)
                self.assertEqual(errors, expected)
                self.assertEqual(rc, 1 if expected else 0)

    def test_whole_program_fails_and_leaves_no_stamp(self):
        stamp = os.path.join(ARGS.work, 'fixture.ok')
        if os.path.exists(stamp):
            os.remove(stamp)
        rc, errors, stderr = self.check('--stamp', stamp)
        self.assertEqual(rc, 1)
        self.assertEqual(len(errors), 4)
        self.assertIn('4 include(s) cross the build\'s layers', stderr)
        self.assertFalse(os.path.exists(stamp))

    def test_public_engine_header_including_a_private_one(self):
        rc, errors, _ = self.check('--engine')
        self.assertEqual(rc, 1)
        self.assertEqual(len(errors), 1)
        self.assertTrue(errors[0].startswith('Viewcore/include/Leak.h:3: error:'), errors[0])

    def test_unknown_library_is_refused(self):
        rc, _, stderr = self.check('--library', 'nosuch')
        self.assertNotEqual(rc, 0)
        self.assertIn('no library named nosuch', stderr)


class RealTree(unittest.TestCase):
    # Without --library every library is checked: the program's and the external ones (stand-ins,
    # the watchdog), which must not reach up into the program either.
    def test_program_and_engine_pass(self):
        for extra in ([], ['--engine']):
            with self.subTest(extra=extra):
                rc, errors, stderr = run('--root', ARGS.root, '--manifest', ARGS.manifest, *extra)
                self.assertEqual(errors, [])
                self.assertEqual(rc, 0, stderr)

    def test_each_library_is_one_folder_of_its_own(self):
        # The tree shows the stack only while no library's folder sits inside another's.
        folders = {}
        with open(ARGS.manifest, encoding='utf-8') as f:
            for line in f:
                words = line.split()
                if words and words[0] == 'library':
                    folders[words[1]] = words[2:]
        self.assertTrue(folders)
        for name, dirs in folders.items():
            with self.subTest(library=name):
                self.assertEqual(len(dirs), 1, dirs)
        owned = [d for dirs in folders.values() for d in dirs]
        for a in owned:
            for b in owned:
                if a != b:
                    self.assertFalse(a.startswith(b + '/'), f'{a} lies inside {b}')


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    for name in ('checker', 'fixture', 'root', 'manifest', 'work'):
        parser.add_argument('--' + name, required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
