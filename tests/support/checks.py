"""Checks and the case runner of the end-to-end and terminal suites: a failed
check names what was wanted and shows both sides; each case prints one PASS
or FAIL line. Test side of the seam.
"""
import time
import traceback


class CheckFailed(Exception):
    pass


class Skipped(Exception):
    """Raised by a case that needs what the machine lacks; says what."""


def check(condition, what, actual=None, expected=None):
    if not condition:
        detail = what if actual is None else f"{what}\n    actual:   {actual!r}\n    expected: {expected!r}"
        raise CheckFailed(detail)


def equal(actual, expected, what):
    check(actual == expected, what, actual, expected)


def wait_until(state, seconds, what, interval=0.02):
    """Polls state() until it gives a true value, which it returns; fails after seconds."""
    end = time.monotonic() + seconds
    while True:
        value = state()
        if value:
            return value
        if time.monotonic() > end:
            raise CheckFailed(f"{what} (not within {seconds:g} s)")
        time.sleep(interval)


def run_case(results, name, body):
    """Runs one case, prints its line and appends whether it passed to results."""
    started = time.monotonic()
    try:
        body()
        results.append(True)
        print(f"PASS {name} ({time.monotonic() - started:.1f} s)", flush=True)
    except Skipped as reason:
        print(f"SKIP {name}: {reason}", flush=True)
    except CheckFailed as failure:
        results.append(False)
        print(f"FAIL {name}: {failure}", flush=True)
    except Exception:
        results.append(False)
        print(f"FAIL {name}: {traceback.format_exc()}", flush=True)


def summary(results, first_line):
    """Prints first_line and the suite's "N passed, N failed"; the exit status."""
    passed = sum(results)
    failed = len(results) - passed
    print(first_line)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1
