#include "platform/menus.h"

#include "io/ansi.h"
#include "platform/application.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <utility>

namespace {

constexpr int kLeadingLineRoom = 3;

} // namespace

QKeySequence ShortCutToKeySequence(int shortCut) {
    const int key = shortCut & 0xFF;
    int qtKey = 0;
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        qtKey = key;
    else if (key >= 112 && key <= 135)
        qtKey = Qt::Key_F1 + (key - 112);
    else if (key == 46)
        qtKey = Qt::Key_Delete;
    else if (key == 45)
        qtKey = Qt::Key_Insert;
    else if (key == 13)
        qtKey = Qt::Key_Return;
    else if (key == 27)
        qtKey = Qt::Key_Escape;
    else if (key == 32)
        qtKey = Qt::Key_Space;
    else if (key == 107)
        qtKey = Qt::Key_Plus;
    else if (key == 109)
        qtKey = Qt::Key_Minus;
    else if (key == 187)
        qtKey = Qt::Key_Equal;
    if (qtKey == 0)
        return {};
    int modifiers = 0;
    if (shortCut & scShift)
        modifiers |= Qt::SHIFT;
    if (shortCut & scCtrl)
        modifiers |= Qt::CTRL;
    if (shortCut & scAlt)
        modifiers |= Qt::ALT;
    return QKeySequence(qtKey | modifiers);
}

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FAction(new QAction) {
    QObject::connect(FAction.data(), &QAction::triggered,
                     [this] { Application->Dispatch([this] { Click(); }); });
}

TMenuItem::~TMenuItem() {
    if (FParent) {
        auto& siblings = FParent->FItems;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    for (TMenuItem* item : FItems)
        item->FParent = nullptr;
    delete FAction.data();
}

void TMenuItem::SetCaption(const AnsiString& caption) {
    FCaption = caption;
    FAction->setText(ToQString(caption));
    FAction->setSeparator(IsLine());
}

void TMenuItem::SetShortCut(int shortCut) {
    FShortCut = shortCut;
    ApplyShortCuts();
}

void TMenuItem::SetSecondaryShortCuts(std::vector<int> shortCuts) {
    FSecondaryShortCuts = std::move(shortCuts);
    ApplyShortCuts();
}

void TMenuItem::ApplyShortCuts() {
    // The first key of the list is the one the menu shows.
    QList<QKeySequence> keys;
    if (FShortCut)
        keys.append(ShortCutToKeySequence(FShortCut));
    for (int shortCut : FSecondaryShortCuts)
        keys.append(ShortCutToKeySequence(shortCut));
    FAction->setShortcuts(keys);
    FAction->setShortcutContext(Qt::WindowShortcut);
}

void TMenuItem::SetEnabled(bool value) {
    FEnabled = value;
    FAction->setEnabled(value);
}

void TMenuItem::SetVisible(bool value) {
    FVisible = value;
    FAction->setVisible(value);
}

void TMenuItem::Click() {
    if (FEnabled && OnClick)
        OnClick(this);
}

void TMenuItem::Add(TMenuItem* item) {
    item->FParent = this;
    FItems.push_back(item);
}

TMenuItem* TMenuItem::Find(const AnsiString& caption) const {
    for (TMenuItem* item : FItems)
        if (item->FCaption == caption)
            return item;
    return nullptr;
}

void TMenuItem::BuildInto(QMenu* menu, QWidget* shortcutHost) {
    CarryShortcuts(shortcutHost);
    PrepareMenu(menu);
}

void TMenuItem::CarryShortcuts(QWidget* shortcutHost) {
    // Shortcuts work while the menu is closed, and before it was ever filled, because the window
    // carries the actions too.
    for (TMenuItem* item : FItems)
        if (item->Count() > 0)
            item->CarryShortcuts(shortcutHost);
        else if (!item->IsLine())
            shortcutHost->addAction(item->FAction);
}

void TMenuItem::PrepareMenu(QMenu* menu) {
    // A line shows where the menu puts it, also as its first item (the File menu's line above
    // Exit, also below items hidden for now); Qt would hide a leading, trailing or repeated
    // separator. Items start right below the menu's frame, so a leading line gets a little room
    // there or the frame's edge covers it.
    menu->setSeparatorsCollapsible(false);
    if (!FItems.empty() && (FItems.front()->IsLine() || !FItems.front()->FVisible))
        menu->setContentsMargins(0, kLeadingLineRoom, 0, 0);
    // The items go in when the menu is about to open: a window opens few of its menus, and every
    // item put into a menu costs Qt two connections made by name.
    QObject::connect(
        menu, &QMenu::aboutToShow, menu, [this, menu] { FillMenu(menu); },
        Qt::SingleShotConnection);
}

void TMenuItem::FillMenu(QMenu* menu) {
    for (TMenuItem* item : FItems) {
        if (item->IsLine()) {
            menu->addSeparator();
        } else if (item->Count() > 0) {
            QMenu* sub = menu->addMenu(ToQString(item->FCaption));
            item->PrepareMenu(sub);
        } else {
            menu->addAction(item->FAction);
        }
    }
}

TMainMenu::TMainMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(this)) {}

void TMainMenu::BuildInto(QMenuBar* bar, QWidget* shortcutHost) {
    for (int i = 0; i < FItems->Count(); ++i) {
        TMenuItem* top = FItems->Items(i);
        QMenu* menu = bar->addMenu(ToQString(top->Caption()));
        top->BuildInto(menu, shortcutHost);
    }
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(this)) {}
