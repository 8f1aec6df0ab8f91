/*
 * Looks for the live room's module, a file named lib plus the module name plus .so, in each folder
 * in turn and takes the first regular file found. It loads that file through QPluginLoader, casts
 * the loaded root object to the room factory and asks it for a room of the document. A module that
 * is missing, fails to load or is of the wrong kind throws an Exception carrying the message the
 * user sees.
 */
#include "app/livemodule.h"

#include "io/ansi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

QStringList LiveModuleFolders() {
    QStringList folders = QCoreApplication::libraryPaths();
    folders << QDir::cleanPath(QCoreApplication::applicationDirPath() +
                               QStringLiteral("/" KELVORAN_LIVE_MODULE_FROM_BIN));
    // removeDuplicates keeps the first occurrence of each folder, so the search order stays as
    // listed and no folder is looked in twice.
    folders.removeDuplicates();
    return folders;
}

std::unique_ptr<live::LiveRoom> NewLiveRoom(board::Document& document, const QStringList& folders) {
    const QString fileName = QStringLiteral("lib%1.so").arg(QLatin1String(live::kRoomModuleName));
    QString path;
    for (const QString& folder : folders)
        if (const QFileInfo candidate(QDir(folder).filePath(fileName)); candidate.isFile()) {
            path = candidate.absoluteFilePath();
            break;
        }
    if (path.isEmpty())
        throw Exception("Live boards need the module " + FromQString(fileName) +
                        ", which is in none of these folders: " +
                        FromQString(folders.join(QStringLiteral(", "))));
    QPluginLoader loader(path);
    QObject* instance = loader.instance();
    if (instance == nullptr)
        throw Exception("The live board module did not load - " +
                        FromQString(loader.errorString()));
    // qobject_cast gives null when the loaded object does not implement this build's factory
    // interface, which is how a module of another build is told apart from one that failed to
    // load.
    auto* factory = qobject_cast<live::RoomFactory*>(instance);
    if (factory == nullptr)
        throw Exception("The live board module did not load - " + FromQString(path) +
                        " is not the module of this version of Kelvoran");
    return factory->NewRoom(document);
}
