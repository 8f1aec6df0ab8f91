#include "platform/interaction.h"

#include "io/ansi.h"
#include "platform/application.h"
#include "platform/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A message names what it is about, and a name read from a file may be megabytes long: the box
// would take minutes to lay such a text out, with the window frozen behind it. It shows as much
// as a screen can hold, and marks the rest as left out; every path fits.
constexpr qsizetype kLongestShownMessage = 8192;

QString AsShown(QString text) {
    if (text.size() <= kLongestShownMessage)
        return text;
    qsizetype keep = kLongestShownMessage;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    text.truncate(keep);
    return text + QChar(0x2026);
}

} // namespace

int TQtInteraction::MessageBox(const AnsiString& text, const AnsiString& caption, int flags) {
    QMessageBox box;
    // Message texts name files, so they are display text, not 8-bit text.
    box.setWindowTitle(DisplayToQString(caption));
    box.setText(AsShown(DisplayToQString(text)));
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    switch (flags & 0x0F) {
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Ok:
        return IDOK;
    default:
        // Esc and the close box of a Yes/No box still have to answer something: No.
        return (flags & 0x0F) == MB_YESNO ? IDNO : IDCANCEL;
    }
}

void TQtInteraction::ShowMessage(const AnsiString& text) {
    MessageBox(text, Application->Title(), MB_OK);
}

namespace {

// "desc|pattern|desc|pattern" becomes Qt's "desc (pattern)" entries.
QStringList NameFilters(const AnsiString& filter) {
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'));
        // "*.*" means every file, also one whose name has no dot.
        for (QString& pattern : patterns)
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        result << parts.at(i) + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')');
    }
    return result;
}

} // namespace

bool TQtInteraction::ExecuteFileDialog(TFileDialog& dialog) {
    const bool save = dialog.DialogKind == TFileDialog::Kind::Save;
    QFileDialog box;
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(save || !(dialog.Options & ofFileMustExist) ? QFileDialog::AnyFile
                                                                : QFileDialog::ExistingFile);
    if (!dialog.Title.empty())
        box.setWindowTitle(ToQString(dialog.Title));
    else
        box.setWindowTitle(save ? QStringLiteral("Save As") : QStringLiteral("Open"));
    const QStringList filters = NameFilters(dialog.Filter);
    box.setNameFilters(filters);
    if (dialog.FilterIndex >= 1 && dialog.FilterIndex <= filters.size())
        box.selectNameFilter(filters.at(dialog.FilterIndex - 1));
    // The suffix follows the chosen filter, so the overwrite question asks about the name that
    // will be written.
    const auto suffixFor = [&dialog, &filters](const QString& filter) {
        return ToQString(dialog.ExtensionFor(static_cast<int>(filters.indexOf(filter)) + 1));
    };
    box.setDefaultSuffix(ToQString(dialog.ExtensionFor(dialog.FilterIndex)));
    QObject::connect(
        &box, &QFileDialog::filterSelected, &box,
        [&box, suffixFor](const QString& filter) { box.setDefaultSuffix(suffixFor(filter)); });
    box.setOption(QFileDialog::DontConfirmOverwrite, !(dialog.Options & ofOverwritePrompt));
    if (!dialog.InitialDir.empty())
        box.setDirectory(ToNativePath(dialog.InitialDir));
    // A name with a folder opens there; a bare name is proposed in the initial folder.
    if (!dialog.FileName.empty())
        box.selectFile(ToNativePath(dialog.FileName));
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return false;
    dialog.FileName = FromNativePath(box.selectedFiles().constFirst());
    const qsizetype index = filters.indexOf(box.selectedNameFilter());
    if (index >= 0)
        dialog.FilterIndex = static_cast<int>(index) + 1;
    return true;
}

int TQtInteraction::ShowModal(TForm& form) { return form.RunModalLoop(); }
