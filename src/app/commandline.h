// The program's command line: pictures of boards rendered without a window, and the file a window
// opens. Rendering needs no display: it runs on Qt's offscreen platform and never makes a widget.
#pragma once

#include "base/types.h"

#include <QStringList>
#include <optional>
#include <vector>

// Whether the arguments ask for something other than a window (a picture, help, the version),
// judged before Qt starts, so that the offscreen platform can be chosen first.
bool WantsCommandLineOnly(int argc, char** argv);

// Runs such a command line: starts Qt on the offscreen platform, writes the pictures, prints
// errors to stderr one line each. Returns the exit status: 0 when every board was written, 1 when
// any failed, 2 when the command line itself is wrong.
int RunCommandLine(int argc, char** argv);

// For the window: the files named after the program (after "--" too). nullopt, with a message on
// stderr, when an argument is an option the window does not know.
std::optional<std::vector<AnsiString>> WindowFiles(const QStringList& arguments);
