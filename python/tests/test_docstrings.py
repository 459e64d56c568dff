"""The examples in the docstrings, which help(primepairs) shows, run."""

import doctest

import primepairs


def test_the_docstrings_examples_hold() -> None:
    failed, tried = doctest.testmod(primepairs, verbose=False)
    assert tried > 0 and failed == 0
