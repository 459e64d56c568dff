"""The package under test is the one installed, not the source tree's."""

import os
from pathlib import Path

import primepairs
import pytest
import primepairs._primepairs


def test_the_package_comes_from_the_wheel_where_ci_says_so() -> None:
    source = Path(__file__).resolve().parents[1]
    if os.environ.get("PRIMEPAIRS_FROM_WHEEL") != "1":
        pytest.skip("PRIMEPAIRS_FROM_WHEEL is not 1")
    assert source not in Path(primepairs.__file__).resolve().parents
    assert primepairs._primepairs.__file__.endswith(".abi3.so")
