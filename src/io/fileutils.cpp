/*
 * Answers whether a name is a file or a folder through QFileInfo on its native form, and joins
 * relative names to the current folder as plain strings, without resolving "..".
 */
#include "io/fileutils.h"

#include "io/ansi.h"

#include <QFileInfo>
#include <filesystem>
#include <system_error>

bool FileExists(const AnsiString& fileName) {
    const QFileInfo info(ToNativePath(fileName));
    return info.exists() && !info.isDir();
}

bool DirectoryExists(const AnsiString& dirName) { return QFileInfo(ToNativePath(dirName)).isDir(); }

AnsiString ExpandFileName(const AnsiString& fileName) {
    if (fileName.empty() || fileName.front() == '/')
        return fileName;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error)
        return fileName;
    std::string_view name = fileName;
    // Each pass drops one "./" and any slashes after it, so ".//./a" becomes "a".
    while (name.starts_with("./")) {
        name.remove_prefix(1);
        while (name.starts_with('/'))
            name.remove_prefix(1);
    }
    AnsiString path = folder.native();
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + AnsiString(name);
}
