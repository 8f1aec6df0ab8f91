#include "io/fileutils.h"

#include "io/ansi.h"

#include <QFileInfo>

bool FileExists(const AnsiString& fileName) {
    const QFileInfo info(ToNativePath(fileName));
    return info.exists() && !info.isDir();
}

bool DirectoryExists(const AnsiString& dirName) { return QFileInfo(ToNativePath(dirName)).isDir(); }
