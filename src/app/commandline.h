// The program's command line, read before any part of Qt starts: pictures of boards rendered
// without a window, help and the version, and the file a window opens. A wrong command line is
// told as such on any machine, with a display or without one.
#pragma once

#include "render/boardexport.h"

#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Action {
        Window,
        Help,
        Version,
        Export,
        ExportDir,
        ExportPdf,
        UsageError,
        ExportAnimation,
        ExportSteps
    };
    Action What = Action::Window;
    // For UsageError: what is wrong, in one line.
    QString Error;
    // The files named after the options (after "--" too).
    QStringList Boards;
    // --export's picture, --export-dir's folder, --export-pdf's document, or
    // --export-animation's GIF.
    QString Output;
    // --export-dir's format.
    ImageFormat Format = ImageFormat::Jpeg;
    QStringList MapFolders;
    // Qt's own options (-platform, -style, ...), each with its value, for the window's Qt.
    QStringList QtOptions;
    // --host: the board opened is hosted live, and the invitation printed. --join: the
    // invitation of a room the window joins.
    bool Host = false;
    QString Join;
};

// `arguments` starts with the program's name.
CommandLine ParseCommandLine(const QStringList& arguments);

// Runs every action but the window: starts Qt on the offscreen platform where pictures are
// written, prints errors to stderr one line each. Returns the exit status: 0 when every board
// was written, 1 when any failed, 2 when the command line itself is wrong.
int RunCommandLine(const CommandLine& command, const char* programName);

// Whether a window can be shown here: a display is named, or Qt is told which platform to use.
bool WindowCanOpen(const CommandLine& command);

// Says on stderr that the window needs a display and how to get a picture without one. Returns
// the exit status.
int RefuseWindowWithoutDisplay(const CommandLine& command);
