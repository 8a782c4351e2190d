"""Runs end-to-end suites (unittest module names) and ends with what a red run was: a check the
panel or the board failed, or a failure of the rig's own tools.

    python3 run_suite.py test_window [...]

Exit status: 0 all passed; 1 the panel or the board failed a check (whatever the tools did);
2 only the rig's tools failed (a program did not start, the control device could not be
reached, ...), so the run says nothing about the panel."""

import sys
import unittest


def main():
    suite = unittest.defaultTestLoader.loadTestsFromNames(sys.argv[1:])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    # A check that failed is an AssertionError (RigError among them): a failure. Anything else
    # that ended a test (ToolError, a tool's own exception) is an error: the rig's.
    faults, tool_failures = len(result.failures), len(result.errors)
    print(f"\nend-to-end: {result.testsRun} tests, {faults} panel or board faults, "
          f"{tool_failures} rig tool failures", flush=True)
    for test, trace in result.errors:
        last = trace.strip().splitlines()[-1]
        print(f"  rig tool failure in {test.id()}: {last}")
    if faults:
        return 1
    return 2 if tool_failures else 0


if __name__ == "__main__":
    sys.exit(main())
