// Finding and loading the live room's module the first time a board goes live.
#pragma once

#include "live/liveroom.h"

#include <QStringList>
#include <memory>

namespace board {
class Document;
}

// Where the module is looked for, in this order: Qt's library paths (the program's own folder,
// which is where the build puts it, and QT_PLUGIN_PATH), then the folder installing puts it in,
// PREFIX/lib/<multiarch>/kelvoran beside PREFIX/bin.
QStringList LiveModuleFolders();

// A room of the document, made by the module found first in `folders`. Throws Exception with what
// the user is told, the loader's reason included, when the module is missing or will not load;
// the module stays loaded once it has, for the rest of the program's life.
std::unique_ptr<live::LiveRoom> NewLiveRoom(board::Document& document,
                                            const QStringList& folders = LiveModuleFolders());
