// The Help menu: the window's keys, read from the menus themselves so the list never drifts from
// what the keys do, and the About box.
#include "app/main.h"

#include "app/version.h"
#include "io/ansi.h"

#include <QKeySequence>
#include <QStringList>

namespace {

// "File > Exit: Ctrl+Q" for every item that has keys, the menus' own order.
void ListKeys(const TMenuItem& menu, const QString& path, QStringList& lines) {
    // Walks the menu tree depth first, so lines come out in the menus' own order and each leaf
    // carries the captions of all the menus above it.
    for (int i = 0; i < menu.Count(); ++i) {
        const TMenuItem& item = *menu.Items(i);
        // Separators have no caption worth a path and no keys, so they add no line.
        if (item.IsLine())
            continue;
        const QString caption = DisplayToQString(AnsiToDisplay(item.Caption()));
        // At the top level the path is empty, so "File" stays "File" rather than " > File"; one
        // level down it becomes "File > Exit".
        const QString here = path.isEmpty() ? caption : path + QStringLiteral(" > ") + caption;
        // A submenu gets no line of its own: only its leaves, listed under its path.
        if (item.Count() > 0) {
            ListKeys(item, here, lines);
            continue;
        }
        QStringList keys;
        // A zero shortcut means no key; the primary key comes first, then any secondary ones, all
        // in portable text such as "Ctrl+Q".
        if (item.ShortCut())
            keys << ShortCutToKeySequence(item.ShortCut()).toString(QKeySequence::PortableText);
        for (int shortCut : item.SecondaryShortCuts())
            keys << ShortCutToKeySequence(shortCut).toString(QKeySequence::PortableText);
        // Items without any key are left out, so the list only holds what a key can reach.
        if (!keys.isEmpty())
            lines << here + QStringLiteral(": ") + keys.join(QStringLiteral(", "));
    }
}

} // namespace

AnsiString TDlgKelvoran::KeysText() const {
    QStringList lines;
    // Starts with an empty path at the main menu's items.
    ListKeys(*MainMenu1->Items(), QString(), lines);
    // The empty string gives a blank line between the menu keys and the gestures that no menu item
    // holds.
    lines << QString()
          << QStringLiteral("Drag a token from the palette onto the map to place it; drag a "
                            "placed token to move it. Esc cancels a drag.")
          << QStringLiteral("Ctrl + left click selects a token; a right click edits its text.")
          << QStringLiteral("Drag on bare map to select the tokens the rectangle touches; with "
                            "Ctrl they join the selection.")
          << QStringLiteral("The arrow keys move the selected tokens by one map pixel, with Shift "
                            "by ten. With nothing selected they scroll the board, as PageUp and "
                            "PageDown do.")
          << QStringLiteral("On a board of two steps or more, PageUp and PageDown go to the "
                            "previous and the next step.")
          << QStringLiteral("In the text dialog, Return starts a new line and Ctrl+Return "
                            "presses Ok.")
          << QStringLiteral("While the steps play, Space pauses and resumes them, and Esc stops "
                            "at the step shown.");
    return DisplayFromQString(lines.join(QLatin1Char('\n')));
}

// The text is built on each click, so it follows the menus as they are at that moment.
void TDlgKelvoran::mnu_KeysClick(TObject*) {
    Application->MessageBox(KeysText(), "Keys", MB_OK | MB_ICONINFORMATION);
}

void TDlgKelvoran::mnu_AboutClick(TObject*) {
    Application->MessageBox(AnsiString("Kelvoran ") + kKelvoranVersion +
                                "\n\nTactics boards on top-down maps.\n\n"
                                "Licence: GPL-3.0-or-later (the GNU General Public License, "
                                "version 3 or any later version). Kelvoran comes with no "
                                "warranty.",
                            "About Kelvoran", MB_OK | MB_ICONINFORMATION);
}
