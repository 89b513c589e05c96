#!/usr/bin/env python3
"""The test folders' clean-up after a test process killed with SIGKILL: its
folders go when the next process makes one; those of live processes and
other files stay. A folder for a user of its own is made where others can
reach it, also with a temporary directory closed to them, and goes the same
way. Runs in a temporary directory of its own."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import scratch

HERE = os.path.dirname(os.path.abspath(__file__))

# A test process that makes its folders, says so and waits to be killed.
MAKER = """
import sys, time
sys.path.insert(0, %r)
import scratch
print(scratch.new_folder(), scratch.new_folder("x"), flush=True)
time.sleep(60)
""" % HERE

# The same with a folder for a user of its own.
SHARED_MAKER = MAKER.replace('scratch.new_folder("x")', 'scratch.new_folder("wl", shared=True)')


class Sweep(unittest.TestCase):
    def setUp(self):
        top = tempfile.TemporaryDirectory(prefix="sweep-")
        self.addCleanup(top.cleanup)
        self.top = top.name
        os.environ["TMPDIR"] = self.top
        saved = tempfile.tempdir
        tempfile.tempdir = None  # gettempdir() reads TMPDIR again
        self.addCleanup(setattr, tempfile, "tempdir", saved)
        self.addCleanup(os.environ.pop, "TMPDIR")
        scratch._swept = False  # pylint: disable=protected-access

    def maker(self, program=MAKER):
        """A process with two folders, still running."""
        process = subprocess.Popen([sys.executable, "-c", program], stdout=subprocess.PIPE,
                                   env=dict(os.environ, TMPDIR=self.top))
        self.addCleanup(process.wait, 10)
        self.addCleanup(process.kill)
        self.addCleanup(process.stdout.close)
        folders = process.stdout.readline().decode().split()
        self.assertEqual(len(folders), 2)
        for folder in folders:
            self.addCleanup(shutil.rmtree, folder, True)
            if program == MAKER:
                self.assertEqual(os.path.dirname(folder), self.top)
            with open(os.path.join(folder, "file"), "w") as f:
                f.write("left\n")
        return process, folders

    def test_a_killed_process_folders_go_at_the_next_folder_made(self):
        killed, gone = self.maker()
        alive, kept = self.maker()
        other = os.path.join(self.top, "zorvik-other")
        os.mkdir(other)
        killed.send_signal(signal.SIGKILL)
        killed.wait(10)
        own = scratch.new_folder("deb")
        self.assertTrue(os.path.basename(own).startswith("zorvik-deb-%d-" % os.getpid()))
        self.assertEqual(sorted(os.listdir(self.top)),
                         sorted(os.path.basename(p) for p in kept + [other, own]))
        # The sweep runs once per process: later folders cost no listing.
        alive.kill()
        alive.wait(10)
        scratch.new_folder()
        for folder in kept:
            self.assertTrue(os.path.isdir(folder))
        self.assertEqual(sorted(scratch.remove_abandoned()), sorted(kept))

    def test_a_folder_for_a_user_of_its_own_is_one_others_can_reach(self):
        os.chmod(self.top, 0o700)  # as mktemp -d makes it
        self.assertFalse(scratch.open_to_others(self.top))
        killed, (own, shared) = self.maker(SHARED_MAKER)
        self.assertEqual(os.path.dirname(own), self.top)
        self.assertNotEqual(os.path.dirname(shared), self.top)
        self.assertTrue(scratch.open_to_others(os.path.dirname(shared)))
        self.assertEqual(os.stat(shared).st_mode & 0o777, 0o700)
        killed.send_signal(signal.SIGKILL)
        killed.wait(10)
        self.assertEqual(sorted(scratch.remove_abandoned()), sorted([own, shared]))
        self.assertFalse(os.path.exists(shared))
        # With a temporary directory open to others, it is made there.
        if scratch.open_to_others(os.path.dirname(self.top)):
            os.chmod(self.top, 0o755)
            folder = scratch.new_folder("wl", shared=True)
            self.addCleanup(shutil.rmtree, folder, True)
            self.assertEqual(os.path.dirname(folder), self.top)


if __name__ == "__main__":
    unittest.main(verbosity=2)
