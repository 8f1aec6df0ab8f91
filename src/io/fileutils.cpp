#include "io/fileutils.h"

#include "io/ansi.h"

#include <QFileInfo>

bool FileExists(const AnsiString& fileName) {
    const QFileInfo info(ToQString(fileName));
    return info.exists() && !info.isDir();
}

bool DirectoryExists(const AnsiString& dirName) { return QFileInfo(ToQString(dirName)).isDir(); }
