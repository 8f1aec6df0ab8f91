// Where a picture asked for on the command line goes, and why it may not or cannot go there. A
// command line runs unattended, so it refuses what the window would ask the user about: a
// picture over a board, or in a format the name does not say.
#pragma once

#include <QString>
#include <QStringList>

// Why no picture may be written to `output` ("it is the board plan.zol"), or empty: its name has
// a tactics file's extension (.zol, .zlp) or names no picture format, or the file it names, by
// any path and through links, is one of `boards` or a tactics file.
QString RefusedPicture(const QString& output, const QStringList& boards);

// The same for an animation: its name must end in .gif.
QString RefusedAnimation(const QString& output, const QStringList& boards);

// Why `output` cannot be written as things stand on the disk, or empty when nothing is seen
// against it: its folder is missing or is no folder, or writing is not permitted.
QString OutputProblem(const QString& output);

// Makes the folder and every missing parent. Empty, or why it could not.
QString MakeFolder(const QString& folder);
