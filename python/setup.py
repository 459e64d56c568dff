"""Builds the extension over the library, which CMake builds as a static
library of position-independent code from the project's own sources; the
wheel so needs nothing else installed."""

import os
import re
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

here = Path(__file__).resolve().parent
project = here.parent


def version() -> str:
    text = (project / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*primepairs\s+VERSION\s+([0-9.]+)", text)
    if not found:
        sys.exit("setup.py: no version in CMakeLists.txt")
    return found.group(1)


class BuildWithLibrary(build_ext):
    """Builds libprimepairs.a with CMake first, then links it in."""

    def run(self) -> None:
        build = Path(os.environ.get("PRIMEPAIRS_LIBRARY_BUILD", here / "build" / "library")).resolve()
        subprocess.run(
            ["cmake", "-S", str(project), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
             "-DPRIMEPAIRS_BUILD_TESTS=OFF", "-DPRIMEPAIRS_SHARED_LIBRARY=OFF"],
            check=True, stdout=subprocess.DEVNULL)
        jobs = os.environ.get("PRIMEPAIRS_JOBS", "4")
        subprocess.run(["cmake", "--build", str(build), "--target", "primepairs_lib", "-j", jobs], check=True)
        for extension in self.extensions:
            extension.include_dirs += [str(project / "include"), str(build / "include")]
            extension.extra_objects = [str(build / "libprimepairs.a")]
        super().run()


# The version, for primepairs.__version__ without importlib.metadata's
# imports at start-up.
(here / "primepairs" / "_version.py").write_text(f'version = "{version()}"\n')

setup(
    version=version(),
    ext_modules=[
        Extension(
            "primepairs._primepairs",
            sources=["src/_primepairs.c"],
            py_limited_api=True,
            define_macros=[("Py_LIMITED_API", "0x030B0000")],
            extra_compile_args=["-std=c11", "-O3", "-Wall", "-Wextra", "-Wconversion", "-Wno-unused-parameter"],
            extra_link_args=["-pthread", "-Wl,--exclude-libs,ALL"],
        )
    ],
    cmdclass={"build_ext": BuildWithLibrary},
)
