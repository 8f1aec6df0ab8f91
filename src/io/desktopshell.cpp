#include "io/desktopshell.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/inputfile.h"
#include "io/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringView>
#include <algorithm>
#include <iterator>
#include <vector>

namespace {

struct FileType {
    const char* Extension;
    const char* TypeName;
    const char* MimeType;
    const char* Glob;
    // The header of the type's files, escaped for the MIME package, and where it may start.
    const char* Magic;
    const char* MagicOffset;
};

// A project is JSON that names its application near its start (io/projectfile.h).
constexpr FileType kFileTypes[] = {
    {".zol", "Kelvoran.zol", "application/x-kelvoran-zol", "*.zol", "KELVORAN\\000", "0"},
    {".zlp", "Kelvoran.zlp", "application/x-kelvoran-zlp", "*.zlp", "&quot;kelvoran-project&quot;",
     "0:64"},
};

struct MirroredType {
    const FileType* Type;
    QString Description;
    QString Verb;
    QString Icon;
    QString Exec;
};

// A value that cannot be read counts as absent: mirroring must not fail on what the user planted.
// Values that hold the program's path keep it as the file system's bytes, not as 8-bit text.
QString ReadDefault(TRegistry& registry, const AnsiString& key, bool holdsPath = false) {
    if (!registry.OpenKey(key, false))
        return {};
    try {
        const AnsiString value = registry.ReadString("");
        return holdsPath ? ToNativePath(value) : ToQString(value);
    } catch (const ERegistryException&) {
        return {};
    }
}

QString ProgramFromCommand(const QString& command, const QString& programPath) {
    // The registration writes the path between quotes, then " "%1"; the path itself may hold
    // quotes on this system, so the form is told by its two ends. One line end may follow.
    QStringView form(command);
    if (form.endsWith(QLatin1Char('\n')))
        form.chop(1);
    const QLatin1String tail("\" \"%1\"");
    if (form.size() > tail.size() + 1 && form.startsWith(QLatin1Char('"')) && form.endsWith(tail))
        return form.mid(1, form.size() - tail.size() - 1).toString();
    return programPath;
}

bool IsDigit(QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); }

// The registry names an icon resource in the program; only a picture file is of use to a desktop.
QString IconFromDefaultIcon(const QString& defaultIcon) {
    // The resource's index follows the file as ",<number>" (or ",-<number>"), before any line end.
    QString path = defaultIcon;
    const qsizetype end = path.endsWith(QLatin1Char('\n')) ? path.size() - 1 : path.size();
    qsizetype start = end;
    while (start > 0 && IsDigit(path[start - 1]))
        --start;
    if (start < end) {
        if (start > 0 && path[start - 1] == QLatin1Char('-'))
            --start;
        if (start > 0 && path[start - 1] == QLatin1Char(','))
            path.remove(start - 1, end - start + 1);
    }
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (info.isAbsolute() && info.isFile() &&
        (suffix == QLatin1String("png") || suffix == QLatin1String("svg") ||
         suffix == QLatin1String("xpm")))
        return path;
    return {};
}

std::vector<MirroredType> ReadTypes(TRegistry& registry, const QString& programPath) {
    std::vector<MirroredType> types;
    registry.RootKey = HKEY_CLASSES_ROOT;
    for (const FileType& type : kFileTypes) {
        const AnsiString typeKey = AnsiString("\\") + type.TypeName;
        if (!SameText(FromQString(ReadDefault(registry, AnsiString("\\") + type.Extension)),
                      type.TypeName) ||
            !registry.KeyExists(typeKey))
            continue;
        MirroredType mirrored{
            &type,
            ReadDefault(registry, typeKey),
            ReadDefault(registry, typeKey + "\\Shell\\Open"),
            IconFromDefaultIcon(ReadDefault(registry, typeKey + "\\DefaultIcon", true)),
            {}};
        mirrored.Exec = DesktopEntryExec(ProgramFromCommand(
            ReadDefault(registry, typeKey + "\\Shell\\Open\\Command", true), programPath));
        if (mirrored.Description.isEmpty())
            mirrored.Description = QString::fromLatin1(type.TypeName);
        types.push_back(mirrored);
    }
    registry.CloseKey();
    return types;
}

// Characters that neither XML nor a desktop entry can carry become blanks.
QString WithoutControls(QString text) {
    for (QChar& ch : text)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            ch = QLatin1Char(' ');
    return text;
}

QString XmlEscaped(const QString& text) { return WithoutControls(text).toHtmlEscaped(); }

// The escapes of a desktop entry's string values.
QString EntryEscaped(const QString& text) {
    QString escaped;
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        default:
            escaped += ch;
        }
    }
    return escaped;
}

QByteArray MimePackage(const std::vector<MirroredType>& types) {
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    // As in the installed package: a board is told by its header, and plain text claims the
    // extensions too, at a lower weight, so that a desktop reads the content of a file so named.
    for (const MirroredType& type : types) {
        xml +=
            QStringLiteral("  <mime-type type=\"%1\">\n").arg(QLatin1String(type.Type->MimeType));
        xml += QStringLiteral("    <comment>%1</comment>\n").arg(XmlEscaped(type.Description));
        if (type.Type->Magic)
            xml += QStringLiteral("    <magic priority=\"50\">\n"
                                  "      <match type=\"string\" offset=\"%1\" value=\"%2\"/>\n"
                                  "    </magic>\n")
                       .arg(QLatin1String(type.Type->MagicOffset), QLatin1String(type.Type->Magic));
        xml += QStringLiteral("    <glob pattern=\"%1\" weight=\"60\"/>\n")
                   .arg(QLatin1String(type.Type->Glob));
        xml += QStringLiteral("  </mime-type>\n");
    }
    xml += QStringLiteral("  <mime-type type=\"text/plain\">\n");
    for (const MirroredType& type : types)
        xml += QStringLiteral("    <glob pattern=\"%1\" weight=\"40\"/>\n")
                   .arg(QLatin1String(type.Type->Glob));
    xml += QStringLiteral("  </mime-type>\n"
                          "</mime-info>\n");
    return xml.toUtf8();
}

QByteArray DesktopEntry(const std::vector<const MirroredType*>& types) {
    const MirroredType& first = *types.front();
    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Version=1.0\n"
                                   "Name=Kelvoran\n");
    if (!first.Verb.isEmpty())
        entry += QStringLiteral("Comment=%1\n").arg(EntryEscaped(WithoutControls(first.Verb)));
    entry += QStringLiteral("Exec=%1\n").arg(first.Exec);
    if (!first.Icon.isEmpty())
        entry += QStringLiteral("Icon=%1\n").arg(EntryEscaped(first.Icon));
    entry += QStringLiteral("MimeType=");
    for (const MirroredType* type : types)
        entry += QLatin1String(type->Type->MimeType) + QLatin1Char(';');
    // This entry only associates the file types with the program as it was started; the menus
    // show the installed entry, kelvoran.desktop, under its own id.
    entry += QStringLiteral("\nNoDisplay=true\n"
                            "Terminal=false\n");
    return entry.toUtf8();
}

// True when the file's content changed.
bool WriteEntry(const QString& fileName, const QByteArray& content) {
    {
        TInputFile existing(fileName);
        std::string bytes;
        if (existing.ReadAll(bytes, content.size()) && bytes == content.toStdString())
            return false;
    }
    const AnsiString name = FromNativePath(fileName);
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        throw EFCreateError("Cannot create file \"" + name + "\"");
    TSafeFileWriter file(fileName, name);
    file.Write(content.constData(), static_cast<std::size_t>(content.size()));
    file.Commit();
    return true;
}

// True when there was a file to remove.
bool RemoveEntry(const QString& fileName) {
    if (!QFileInfo::exists(fileName))
        return false;
    if (!QFile::remove(fileName))
        throw EWriteError("Cannot remove file \"" + FromNativePath(fileName) + "\"");
    return true;
}

// Earlier versions wrote the association under the installed entry's id, kelvoran.desktop, which
// hid the installed program from the application menus. Such a file is told by holding nothing but
// the keys they wrote, NoDisplay=true among them; an entry the user made under that id stays.
bool RemoveEarlierEntry(const QString& fileName) {
    // Such an entry is a few hundred bytes; anything much larger, or no file at all, is not one.
    std::string bytes;
    if (!TInputFile(fileName).ReadAll(bytes, 64 * 1024))
        return false;
    static constexpr const char* kWrittenKeys[] = {
        "Type=", "Version=",  "Name=",      "Comment=", "Exec=",
        "Icon=", "MimeType=", "NoDisplay=", "Terminal="};
    const auto written = [](const QString& line) {
        return std::any_of(
            std::begin(kWrittenKeys), std::end(kWrittenKeys),
            [&line](const char* key) { return line.startsWith(QLatin1String(key)); });
    };
    const QStringList lines = QString::fromStdString(bytes).split(QLatin1Char('\n'));
    if (lines.value(0) != QLatin1String("[Desktop Entry]") ||
        !lines.contains(QLatin1String("NoDisplay=true")))
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty() && !written(lines[i]))
            return false;
    return RemoveEntry(fileName);
}

bool RunTool(const QString& name, const QString& folder, int timeoutMs) {
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments({folder});
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(timeoutMs))
        return false;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(timeoutMs);
    }
    return true;
}

} // namespace

QString DesktopEntryExec(const QString& programPath) {
    // A path is quoted only when it must be: some openers take the first word of Exec as the
    // program without undoing quotes.
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool quote = std::any_of(programPath.begin(), programPath.end(),
                                   [](QChar ch) { return kReserved.contains(ch); });
    QString argument;
    for (const QChar ch : programPath) {
        if (quote && (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') ||
                      ch == QLatin1Char('\\')))
            argument += QLatin1Char('\\');
        if (ch == QLatin1Char('%'))
            argument += QLatin1Char('%');
        argument += ch;
    }
    if (quote)
        argument = QLatin1Char('"') + argument + QLatin1Char('"');
    // The quoting above is read from the value after its string escapes are undone.
    return EntryEscaped(argument) + QStringLiteral(" %f");
}

void CheckProgramPath(const AnsiString& programPath) {
    if (programPath.empty() || FromNativePath(ToNativePath(programPath)) != programPath)
        throw Exception("Kelvoran files (.zol, .zlp) were not registered to open with this "
                        "program: its path is not valid UTF-8, so no command can name it. Move or "
                        "rename the program to register them");
}

TDesktopEntriesUpdate UpdateDesktopEntries(TRegistry& registry, const AnsiString& programPath,
                                           int toolTimeoutMs) {
    CheckProgramPath(programPath);
    TDesktopEntriesUpdate update;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return update;
    const std::vector<MirroredType> types = ReadTypes(registry, ToNativePath(programPath));

    // Types that open with the same command share one entry.
    std::vector<std::vector<const MirroredType*>> entries;
    for (const MirroredType& type : types) {
        auto same = std::find_if(entries.begin(), entries.end(), [&type](const auto& group) {
            return group.front()->Exec == type.Exec;
        });
        if (same == entries.end())
            entries.push_back({&type});
        else
            same->push_back(&type);
    }

    const QString mimeFolder = dataHome + QStringLiteral("/mime");
    const QString package = mimeFolder + QStringLiteral("/packages/kelvoran.xml");
    const bool mimeChanged =
        types.empty() ? RemoveEntry(package) : WriteEntry(package, MimePackage(types));

    const QString applications = dataHome + QStringLiteral("/applications");
    const QString entryFiles[] = {applications + QStringLiteral("/kelvoran-files.desktop"),
                                  applications + QStringLiteral("/kelvoran-zlp.desktop")};
    bool entriesChanged = RemoveEarlierEntry(applications + QStringLiteral("/kelvoran.desktop"));
    for (std::size_t i = 0; i < std::size(entryFiles); ++i) {
        if (i < entries.size())
            entriesChanged |= WriteEntry(entryFiles[i], DesktopEntry(entries[i]));
        else
            entriesChanged |= RemoveEntry(entryFiles[i]);
    }
    update.Changed = mimeChanged || entriesChanged;

    // A database is also built when it is missing, e.g. because its tool was installed only now.
    if (mimeChanged ||
        (!types.empty() && !QFileInfo::exists(mimeFolder + QStringLiteral("/mime.cache"))))
        if (RunTool(QStringLiteral("update-mime-database"), mimeFolder, toolTimeoutMs))
            update.ToolsRun << QStringLiteral("update-mime-database");
    if (entriesChanged ||
        (!entries.empty() && !QFileInfo::exists(applications + QStringLiteral("/mimeinfo.cache"))))
        if (RunTool(QStringLiteral("update-desktop-database"), applications, toolTimeoutMs))
            update.ToolsRun << QStringLiteral("update-desktop-database");
    return update;
}

namespace {

constexpr char kLinkScheme[] = "x-scheme-handler/kelvoran";
constexpr char kLinkEntry[] = "kelvoran-live.desktop";

// Names the entry as the scheme's default in a mimeapps.list unless some application is named for
// it there already; everything else in the file stays as it was. True when the file changed.
bool SetDefaultForScheme(const QString& fileName) {
    std::string bytes;
    TInputFile(fileName).ReadAll(bytes, 1024 * 1024);
    QStringList lines = QString::fromStdString(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString group = QStringLiteral("[Default Applications]");
    const QString key = QLatin1String(kLinkScheme) + QLatin1Char('=');
    qsizetype at = lines.indexOf(group);
    if (at < 0) {
        if (!lines.isEmpty() && !lines.last().isEmpty())
            lines << QString();
        lines << group;
        at = lines.size() - 1;
    }
    qsizetype end = at + 1;
    while (end < lines.size() && !lines[end].startsWith(QLatin1Char('[')))
        ++end;
    for (qsizetype i = at + 1; i < end; ++i)
        if (lines[i].startsWith(key))
            return false;
    lines.insert(at + 1, key + QLatin1String(kLinkEntry) + QLatin1Char(';'));
    return WriteEntry(fileName, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

} // namespace

bool RegisterInvitationLinks(const AnsiString& programPath, int toolTimeoutMs) {
    CheckProgramPath(programPath);
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return false;
    // The link is a URL, passed on as it is.
    QString exec = DesktopEntryExec(ToNativePath(programPath));
    exec.chop(2);
    exec += QStringLiteral("%u");
    const QByteArray entry = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Version=1.0\n"
                                            "Name=Kelvoran\n"
                                            "Comment=Join a live board\n"
                                            "Exec=%1\n"
                                            "MimeType=%2;\n"
                                            "NoDisplay=true\n"
                                            "Terminal=false\n")
                                 .arg(exec, QLatin1String(kLinkScheme))
                                 .toUtf8();
    const QString applications = dataHome + QStringLiteral("/applications");
    bool changed = WriteEntry(applications + QLatin1Char('/') + QLatin1String(kLinkEntry), entry);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty())
        changed |= SetDefaultForScheme(config + QStringLiteral("/mimeapps.list"));
    if (changed || !QFileInfo::exists(applications + QStringLiteral("/mimeinfo.cache")))
        RunTool(QStringLiteral("update-desktop-database"), applications, toolTimeoutMs);
    return changed;
}
