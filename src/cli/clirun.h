// The command-line front: `namesmith [options] PATH...` without a window.
// The list is filled, named and checked by the same units as the window's
// commands; then the plan is shown, or the run made, and every file's line
// printed. Needs a QCoreApplication, never a display.
#pragma once

#include "core/commandline.h"

// Exit statuses.
enum CliExit { ExitDone = 0, ExitSomeFailed = 1, ExitBadInput = 2, ExitInterrupted = 130 };

int runCommandLine(const CommandLine &cl);
