"""A project that another program re-creates or removes while a Python handle holds it open:
every member of the handle names that cause, a driver refuses to write it, closing writes
nothing over the new project, and the new project opens whole. A project made over one that
this process holds open says that it was refused for that.

The other program is the host program with a home of its own (its metadata lock is not this
process's). Run with build/python on PYTHONPATH; QVISTOR_APP names the host program."""
import os
import shutil
import subprocess
import tempfile
import unittest

import numpy as np

import pyqvistor as q
from pyqvistor_imaris_test import h5py_reads, write_ims

APP = os.environ.get("QVISTOR_APP")


@unittest.skipUnless(APP, "QVISTOR_APP names the host program")
class ReplacedProjects(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.projects = os.path.join(self.folder, "projects")
        self.other = dict(os.environ, QVISTOR_HOME=os.path.join(self.folder, "otherhome"))
        self.old = os.path.join(self.folder, "old.ims")
        self.new = os.path.join(self.folder, "new.ims")
        write_ims(self.old, np.arange(3 * 4 * 5, dtype=np.uint8).reshape(3, 4, 5))
        write_ims(self.new, np.arange(3 * 4 * 5, dtype=np.uint16).reshape(3, 4, 5) * 1000)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def create(self, source, name="p"):
        # The other program replaces on purpose: a project whose metadata it cannot read (one
        # open here keeps it in this home's working folder) is replaced only when told.
        made = subprocess.run([APP, "create-project", source, self.projects, name, "--replace"],
                              capture_output=True, text=True, env=self.other, timeout=120)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)

    def open(self, name="p"):
        project = q.OpenProject(q.path(os.path.join(self.projects, name)))
        self.assertEqual(project.GetStatus(), q.PS_VALID)
        return project

    def assert_every_use_says(self, project, words):
        for use in (project.GetStatus, project.GetDataType, lambda: project.GetBlockSynchronous(0, 0),
                    lambda: project.AddExperiment("more"), project.GetCurrentExperiment):
            with self.assertRaisesRegex(ValueError, words):
                use()
        driver = q.ConversionDriver()
        driver.SetInput(q.OpenHDF5(self.old))
        with self.assertRaisesRegex(ValueError, words):
            driver.SetOutput(project)

    def test_a_project_replaced_by_another_program(self):
        self.create(self.old)
        project = self.open()
        self.assertEqual(project.GetDataType(), q.UINT8)
        self.create(self.new)
        self.assert_every_use_says(project, "the project .*/projects/p was replaced on disk since it was opened")
        with self.assertRaisesRegex(OSError, "not written: the project .* was replaced on disk"):
            project.Close()
        # The new project is whole: neither the old index nor the old metadata went over it.
        described = subprocess.run([APP, "describe-project", os.path.join(self.projects, "p")],
                                   capture_output=True, text=True, env=self.other, timeout=60)
        self.assertEqual(described.returncode, 0, described.stdout + described.stderr)
        self.assertIn("Samples: 16-Bit", described.stdout)
        again = self.open()
        try:
            self.assertEqual(again.GetDataType(), q.UINT16)
            leaf = q.GetRasterAsNumpyArray(again.GetBlockSynchronous(0, 0), False)
            np.testing.assert_array_equal(leaf[:3, :4, :5], h5py_reads(self.new))
        finally:
            again.Close()

    def test_a_driver_set_before_the_replacement_refuses_to_run(self):
        project = q.CreateProject(q.path(self.projects), "d")
        driver = q.ConversionDriver()
        driver.SetInput(q.OpenHDF5(self.old))
        driver.SetOutput(project)
        driver.Start()
        self.assertFalse(driver.HasFailed(), driver.GetFailure())
        self.create(self.new, "d")
        with self.assertRaisesRegex(ValueError, "output project cannot be written: the project .* was replaced"):
            driver.Start()
        with self.assertRaises(OSError):
            project.Close()
        again = self.open("d")
        try:
            self.assertEqual(again.GetDataType(), q.UINT16)
        finally:
            again.Close()

    def test_a_project_removed_by_another_program(self):
        self.create(self.old)
        project = self.open()
        shutil.rmtree(os.path.join(self.projects, "p"))
        self.assert_every_use_says(project, "the project .*/projects/p was removed from disk since it was opened")
        with self.assertRaises(OSError):
            project.Close()
        self.assertFalse(os.path.exists(os.path.join(self.projects, "p")))

    def test_creating_over_a_project_this_process_holds_open(self):
        self.create(self.old)
        project = self.open()
        try:
            refused = q.CreateProject(q.path(self.projects), "p")
            self.assert_every_use_says(refused, "refused: it is open; close it before replacing it")
            # The open one is untouched.
            self.assertEqual(project.GetDataType(), q.UINT8)
        finally:
            project.Close()


if __name__ == "__main__":
    unittest.main()
