#!/usr/bin/env python3
"""The test folders' clean-up after a test process killed with SIGKILL: its
folders go when the next process makes one; those of live processes and
other files stay. Runs in a temporary directory of its own."""

import os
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

    def maker(self):
        """A process with two folders, still running."""
        process = subprocess.Popen([sys.executable, "-c", MAKER], stdout=subprocess.PIPE,
                                   env=dict(os.environ, TMPDIR=self.top))
        self.addCleanup(process.wait, 10)
        self.addCleanup(process.kill)
        self.addCleanup(process.stdout.close)
        folders = process.stdout.readline().decode().split()
        self.assertEqual(len(folders), 2)
        for folder in folders:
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
