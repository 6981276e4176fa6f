# SPDX-License-Identifier: MIT
"""Loaded by gdb in the process it runs: says each change of the locale or the environment, with the
number of the process's threads at that moment and the function that made it."""
import gdb


class Change(gdb.Breakpoint):
    def stop(self):
        # setlocale's second argument (x86-64) null is a question, which changes nothing.
        if self.location == "setlocale" and int(gdb.parse_and_eval("$rsi")) == 0:
            return False
        caller = gdb.selected_frame().older()
        print(f"CHANGE {self.location} threads={len(gdb.selected_inferior().threads())} "
              f"from={caller.name() if caller else '?'}", flush=True)
        return False


for name in ("setlocale", "setenv", "unsetenv", "putenv", "clearenv"):
    Change(name)
