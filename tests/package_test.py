#!/usr/bin/env python3
"""The installed tree and the Debian packages, used as someone else would.

Usage: package_test.py --build DIR --source DIR --cmake CMAKE --cpack CPACK
                       --cxx CXX --version VERSION [--flags "FLAGS"] [unittest args]

InstallTest installs the build tree into a temporary prefix (cmake --install),
moves the prefix elsewhere (nothing may depend on where it was installed),
checks what is in it, and builds and runs the small project of tests/consumer
against it, once through find_package(zorvik CONFIG) and once through
pkg-config. DebianPackageTest makes the packages with cpack -G DEB into a
temporary folder, checks their control fields and contents with dpkg-deb -I
and -c, unpacks them with dpkg-deb -x and runs the unpacked program and the
consumer built against the unpacked libraries. FLAGS are the compiler flags the
build tree was made with that a consumer must share (sanitizers, libc++).
Every temporary folder is removed afterwards.
"""

import argparse
import gzip
import os
import shlex
import shutil
import subprocess
import sys
import unittest

import scratch

ARGS = None
HEADERS = ["charclass/charclass.h", "radix/radix.h", "shortstr/counted_string.h",
           "shortstr/shortstr.h"]
LIBRARIES = ["charclass", "radix", "shortstr"]


def sh(command, timeout=300, **kwargs):
    """Runs a command; its standard output, or a failure showing all it said."""
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout, **kwargs)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (
            " ".join(shlex.quote(c) for c in command), result.returncode, result.stdout,
            result.stderr))
    return result.stdout


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def library_folder(prefix):
    """lib, or lib/<multiarch>, whichever holds the libraries."""
    for folder, _, names in os.walk(prefix):
        if "libzorvik_radix.a" in names:
            return os.path.relpath(folder, prefix)
    raise AssertionError("no libzorvik_radix.a under %s" % prefix)


def need(program, why):
    path = shutil.which(program)
    if path is None:
        raise AssertionError("%s is not installed: %s" % (program, why))
    return path


class ConsumerMixin:
    def build_with_cmake(self, prefix, workdir):
        build = os.path.join(workdir, "consumer-cmake")
        sh([ARGS.cmake, "-S", os.path.join(ARGS.source, "tests", "consumer"), "-B", build,
            "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_CXX_COMPILER=" + ARGS.cxx,
            "-DCMAKE_CXX_FLAGS=" + ARGS.flags, "-DCMAKE_EXE_LINKER_FLAGS=" + ARGS.flags,
            "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF"])
        sh([ARGS.cmake, "--build", build])
        return os.path.join(build, "consumer")

    def build_with_pkg_config(self, pc_folder, workdir):
        pkg_config = need("pkg-config", "scripts/setup.sh test installs it")
        env = dict(os.environ, PKG_CONFIG_PATH=pc_folder, PKG_CONFIG_LIBDIR=pc_folder)
        for library in LIBRARIES:
            self.assertEqual(sh([pkg_config, "--modversion", "zorvik-" + library],
                                env=env).strip(), ARGS.version)
        # zorvik-radix requires the other two, so its flags alone link.
        flags = sh([pkg_config, "--cflags", "--libs", "zorvik-radix"], env=env).split()
        for library in LIBRARIES:
            self.assertIn("-lzorvik_" + library, flags)
        program = os.path.join(workdir, "consumer-pkg-config")
        sh([ARGS.cxx] + ARGS.flags.split() +
           [os.path.join(ARGS.source, "tests", "consumer", "main.cpp"), "-o", program] + flags)
        return program

    def run_consumer(self, program):
        self.assertEqual(sh([program], timeout=30), "consumer: all checks passed\n")


class InstallTest(ConsumerMixin, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.workdir = scratch.new_folder("install")
        try:
            staged = os.path.join(cls.workdir, "staged")
            sh([ARGS.cmake, "--install", ARGS.build, "--prefix", staged])
            cls.prefix = os.path.join(cls.workdir, "moved", "prefix")
            os.makedirs(os.path.dirname(cls.prefix))
            os.rename(staged, cls.prefix)
        except BaseException:
            shutil.rmtree(cls.workdir, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def test_installed_files(self):
        lib = library_folder(self.prefix)
        files = files_under(self.prefix)
        targets = [f for f in files if f.startswith(lib + "/cmake/zorvik/zorvikTargets-")]
        self.assertEqual(len(targets), 1, files)
        expected = sorted(
            ["bin/zorvik", "share/man/man1/zorvik.1.gz"] +
            ["include/zorvik/" + h for h in HEADERS] +
            ["%s/libzorvik_%s.a" % (lib, name) for name in LIBRARIES] +
            ["%s/pkgconfig/zorvik-%s.pc" % (lib, name) for name in LIBRARIES] +
            ["%s/cmake/zorvik/%s" % (lib, name) for name in
             ("zorvikConfig.cmake", "zorvikConfigVersion.cmake", "zorvikTargets.cmake")] +
            targets)
        self.assertEqual(files, expected)
        with gzip.open(os.path.join(self.prefix, "share/man/man1/zorvik.1.gz"), "rb") as page:
            with open(os.path.join(ARGS.source, "doc", "zorvik.1"), "rb") as source:
                self.assertEqual(page.read(), source.read())
        self.assertEqual(sh([os.path.join(self.prefix, "bin", "zorvik"), "--version"]),
                         "zorvik %s\n" % ARGS.version)

    def test_cmake_package(self):
        self.run_consumer(self.build_with_cmake(self.prefix, self.workdir))

    def test_cmake_package_version(self):
        # The same major version is compatible; another one is not.
        source = os.path.join(ARGS.source, "tests", "consumer")
        for wanted, found in (("1.0", True), ("2.0", False), ("1.2", False)):
            with self.subTest(version=wanted):
                build = os.path.join(self.workdir, "version-" + wanted)
                result = subprocess.run(
                    [ARGS.cmake, "-S", source, "-B", build, "-DCMAKE_PREFIX_PATH=" + self.prefix,
                     "-DCMAKE_CXX_COMPILER=" + ARGS.cxx, "-DZORVIK_REQUIRED_VERSION=" + wanted],
                    capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode == 0, found, result.stdout + result.stderr)

    def test_pkg_config(self):
        pc_folder = os.path.join(self.prefix, library_folder(self.prefix), "pkgconfig")
        self.run_consumer(self.build_with_pkg_config(pc_folder, self.workdir))


def control_fields(deb):
    """The fields of a package's control file, continuation lines joined."""
    fields = {}
    name = None
    for line in sh(["dpkg-deb", "-f", deb]).splitlines():
        if line.startswith(" ") and name:
            fields[name] += "\n" + line
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def contents(deb):
    """Each file of a package: path, mode string and owner."""
    entries = {}
    for line in sh(["dpkg-deb", "-c", deb]).splitlines():
        parts = line.split()
        path = parts[5]
        if not path.endswith("/"):
            entries[path[1:] if path.startswith(".") else path] = (parts[0], parts[1])
    return entries


class DebianPackageTest(ConsumerMixin, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        need("dpkg-deb", "it is part of every Debian system (package dpkg)")
        need("dpkg-shlibdeps", "the package's dependencies come from it: scripts/setup.sh "
                               "test or package installs dpkg-dev")
        cls.workdir = scratch.new_folder("deb")
        try:
            cls.arch = sh(["dpkg", "--print-architecture"]).strip()
            sh([ARGS.cpack, "-G", "DEB", "--config", os.path.join(ARGS.build, "CPackConfig.cmake"),
                "-B", cls.workdir])
        except BaseException:
            shutil.rmtree(cls.workdir, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def package(self, name):
        path = os.path.join(self.workdir, "%s_%s-1_%s.deb" % (name, ARGS.version, self.arch))
        self.assertTrue(os.path.exists(path), os.listdir(self.workdir))
        return path

    def assertDescription(self, description, synopsis):
        """The synopsis, then lines of the extended description each indented
        by one blank."""
        lines = description.split("\n")
        self.assertEqual(lines[0], synopsis)
        self.assertGreater(len(lines), 2)
        for line in lines[1:]:
            self.assertRegex(line, r"^ [^ ]", description)

    def test_the_two_packages_and_nothing_else(self):
        debs = sorted(f for f in os.listdir(self.workdir) if f.endswith(".deb"))
        self.assertEqual(debs, ["zorvik-dev_%s-1_%s.deb" % (ARGS.version, self.arch),
                                "zorvik_%s-1_%s.deb" % (ARGS.version, self.arch)])

    def test_program_package(self):
        deb = self.package("zorvik")
        fields = control_fields(deb)
        self.assertEqual(fields["Package"], "zorvik")
        self.assertEqual(fields["Version"], ARGS.version + "-1")
        self.assertEqual(fields["Architecture"], self.arch)
        self.assertEqual(fields["Section"], "utils")
        self.assertEqual(fields["Priority"], "optional")
        self.assertRegex(fields["Maintainer"], r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        self.assertRegex(fields["Depends"], r"(^|, )libc6 \(>= [0-9.]+\)")
        self.assertDescription(fields["Description"],
                               "convert 32-bit integers between number bases")
        self.assertEqual(contents(deb), {
            "/usr/bin/zorvik": ("-rwxr-xr-x", "root/root"),
            "/usr/share/man/man1/zorvik.1.gz": ("-rw-r--r--", "root/root"),
            "/usr/share/doc/zorvik/copyright": ("-rw-r--r--", "root/root"),
            "/usr/share/doc/zorvik/changelog.Debian.gz": ("-rw-r--r--", "root/root"),
        })

        root = os.path.join(self.workdir, "program-root")
        sh(["dpkg-deb", "-x", deb, root])
        zorvik = os.path.join(root, "usr", "bin", "zorvik")
        self.assertEqual(sh([zorvik, "--version"]), "zorvik %s\n" % ARGS.version)
        self.assertEqual(sh([zorvik, "-f", "h", "-t", "u", "ff"]), "255\n")
        with gzip.open(os.path.join(root, "usr/share/man/man1/zorvik.1.gz"), "rb") as page:
            with open(os.path.join(ARGS.source, "doc", "zorvik.1"), "rb") as source:
                self.assertEqual(page.read(), source.read())
        with gzip.open(os.path.join(root, "usr/share/doc/zorvik/changelog.Debian.gz"),
                       "rt") as changelog:
            self.assertTrue(changelog.readline().startswith(
                "zorvik (%s-1) unstable; urgency=medium" % ARGS.version))

    def test_development_package(self):
        deb = self.package("zorvik-dev")
        fields = control_fields(deb)
        self.assertEqual(fields["Package"], "zorvik-dev")
        self.assertEqual(fields["Version"], ARGS.version + "-1")
        self.assertEqual(fields["Section"], "libdevel")
        self.assertNotIn("Depends", fields)  # static libraries and headers only
        self.assertDescription(fields["Description"],
                               "radix, counted-string and character-class libraries of zorvik")
        entries = contents(deb)
        for header in HEADERS:
            self.assertIn("/usr/include/zorvik/" + header, entries)
        self.assertFalse([p for p in entries if p.endswith("_internal.h")], entries)
        self.assertIn("/usr/share/doc/zorvik-dev/copyright", entries)
        self.assertFalse([p for p in entries if "/bin/" in p or "/man/" in p], entries)

        # The unpacked libraries serve the consumer, through both ways in.
        root = os.path.join(self.workdir, "dev-root")
        sh(["dpkg-deb", "-x", deb, root])
        prefix = os.path.join(root, "usr")
        lib = library_folder(prefix)
        self.assertEqual(sorted(p for p in entries if p.endswith(".a")),
                         ["/usr/%s/libzorvik_%s.a" % (lib, name) for name in LIBRARIES])
        self.run_consumer(self.build_with_cmake(prefix, self.workdir))
        self.run_consumer(self.build_with_pkg_config(os.path.join(prefix, lib, "pkgconfig"),
                                                     self.workdir))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("build", "source", "cmake", "cpack", "cxx", "version"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--flags", default="")
    ARGS, rest = parser.parse_known_args()
    ARGS.build, ARGS.source = os.path.abspath(ARGS.build), os.path.abspath(ARGS.source)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
