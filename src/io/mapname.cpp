#include "io/mapname.h"

#include "base/sysutils.h"
#include "io/ansi.h"

#include <QString>

namespace {

// The UTF-8 reading of stored bytes, when they are well-formed UTF-8 and spell at least one
// character Windows-1252 lacks. Only such a name was stored in UTF-8, so only such bytes are read
// as UTF-8 first for display.
bool IsUtf8Stored(std::string_view stored, QString& reading) {
    const QByteArray bytes(stored.data(), static_cast<qsizetype>(stored.size()));
    reading = QString::fromUtf8(bytes);
    return reading.toUtf8() == bytes && !FitsWindows1252(reading);
}

} // namespace

AnsiString MapNameOfFile(std::string_view path) {
    const AnsiString name = ChangeFileExt(ExtractFileName(path), "");
    const QString characters = ToNativePath(name);
    // A name whose bytes are not UTF-8 at all (an older 8-bit file name) stays as it is.
    if (FromNativePath(characters) != name || !FitsWindows1252(characters))
        return name;
    return FromQString(characters);
}

std::vector<AnsiString> MapNameReadings(std::string_view stored) {
    std::vector<AnsiString> readings{FromNativePath(ToQString(stored))};
    QString utf8;
    if (IsUtf8Stored(stored, utf8))
        readings.push_back(FromNativePath(utf8));
    return readings;
}

AnsiString MapNameForDisplay(std::string_view stored) {
    QString utf8;
    if (IsUtf8Stored(stored, utf8))
        return DisplayFromQString(utf8);
    return AnsiToDisplay(stored);
}

bool IsPlainMapName(std::string_view stored) {
    // Every name MapNameOfFile stores is at most as long as the file's name, in either reading; a
    // longer one names no file and is refused before any folder is searched for it.
    if (stored.empty() || stored.size() > kMaxMapNameLength || stored == "." || stored == "..")
        return false;
    return stored.find('/') == std::string_view::npos;
}
