// The boards opened or saved last, at the top of the File menu, newest first. They are kept in the
// user's configuration folder, so the next start offers them too. Choosing one loads it as Load Zol
// does, after the same question about unsaved changes.
#include "app/main.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/fileutils.h"

#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace {

const char* const kRecentKey = "recent/boards";

QString SettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kelvoran/kelvoran.conf");
}

// Paths are the file system's bytes, kept as bytes: no name is changed on its way through the
// settings file.
std::vector<AnsiString> ReadRecent(std::size_t limit) {
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    std::vector<AnsiString> boards;
    for (const QVariant& entry : settings.value(kRecentKey).toList()) {
        if (boards.size() >= limit)
            break;
        const QByteArray path = entry.toByteArray();
        if (!path.isEmpty())
            boards.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
    }
    return boards;
}

void WriteRecent(const std::vector<AnsiString>& boards) {
    QVariantList list;
    for (const AnsiString& path : boards)
        list.append(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.setValue(kRecentKey, list);
}

} // namespace

void TDlgKelvoran::CreateRecentItems() {
    for (int i = 0; i < kRecentCount; ++i) {
        AddItem(File1, mnu_Recent[i], "mnu_Recent" + IntToStr(i + 1), "Recent board")->OnClick =
            [this, i](TObject*) { RecentClick(i); };
        mnu_Recent[i]->SetVisible(false);
    }
    ShowRecentBoards();
}

std::vector<AnsiString> TDlgKelvoran::RecentBoards() const { return ReadRecent(kRecentCount); }

void TDlgKelvoran::ShowRecentBoards() { ShowRecentBoards(RecentBoards()); }

void TDlgKelvoran::ShowRecentBoards(const std::vector<AnsiString>& boards) {
    for (int i = 0; i < kRecentCount; ++i) {
        const bool shown = static_cast<std::size_t>(i) < boards.size();
        if (shown) {
            // The menu takes "&" for the key that chooses an item; a name's own "&" shows as one.
            QString name = ToNativePath(boards[static_cast<std::size_t>(i)]);
            name.replace(QLatin1Char('&'), QLatin1String("&&"));
            mnu_Recent[i]->SetCaption(FromQString(QStringLiteral("&%1 ").arg(i + 1) + name));
        }
        mnu_Recent[i]->SetVisible(shown);
    }
}

void TDlgKelvoran::NoteRecent(const AnsiString& FileName) {
    const AnsiString path = ExpandFileName(FileName);
    const std::vector<AnsiString> before = RecentBoards();
    std::vector<AnsiString> boards = before;
    std::erase(boards, path);
    boards.insert(boards.begin(), path);
    if (boards.size() > static_cast<std::size_t>(kRecentCount))
        boards.resize(kRecentCount);
    // Opening the newest board again changes nothing; rewriting the settings would cost a synced
    // write at every start with it.
    if (boards != before)
        WriteRecent(boards);
    ShowRecentBoards(boards);
}

void TDlgKelvoran::RecentClick(int index) {
    std::vector<AnsiString> boards = RecentBoards();
    if (index < 0 || static_cast<std::size_t>(index) >= boards.size())
        return;
    const AnsiString path = boards[static_cast<std::size_t>(index)];
    if (!FileExists(path)) {
        if (Application->MessageBox("\"" + path +
                                        "\" is not there any more. Remove it from the recent "
                                        "boards?",
                                    "Recent boards", MB_YESNO) == IDYES) {
            std::erase(boards, path);
            WriteRecent(boards);
            ShowRecentBoards(boards);
        }
        return;
    }
    if (!QuerySaveChanges())
        return;
    LoadDocument(path);
}
