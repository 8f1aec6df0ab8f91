// Menus: a tree of items with captions, shortcuts and click handlers, shown in a form's menu bar.
#pragma once

#include "platform/controls.h"

#include <QPointer>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// Shortcut values: the low byte is the virtual key; these bits add modifiers.
constexpr int scShift = 0x2000;
constexpr int scCtrl = 0x4000;
constexpr int scAlt = 0x8000;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& caption);
    int ShortCut() const { return FShortCut; }
    void SetShortCut(int shortCut);
    // Further keys that choose the item; the menu shows only ShortCut beside the caption.
    const std::vector<int>& SecondaryShortCuts() const { return FSecondaryShortCuts; }
    void SetSecondaryShortCuts(std::vector<int> shortCuts);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // A hidden item takes no room in the menu and its keys do nothing.
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    bool IsLine() const { return FCaption == "-"; }

    TNotifyEvent OnClick;
    // Runs the item's click handler, as choosing it in the menu does.
    virtual void Click();

    void Add(TMenuItem* item);
    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
    TMenuItem* Parent() const { return FParent; }
    // Finds a direct child by caption, or nullptr.
    TMenuItem* Find(const AnsiString& caption) const;

    QAction* Action() const { return FAction; }
    // Builds the Qt menu for an item with children, filled when it first opens; the menu belongs
    // to the caller.
    void BuildInto(QMenu* menu, QWidget* shortcutHost);

private:
    AnsiString FCaption;
    int FShortCut = 0;
    std::vector<int> FSecondaryShortCuts;
    bool FEnabled = true;
    bool FVisible = true;
    TMenuItem* FParent = nullptr;
    std::vector<TMenuItem*> FItems;
    QPointer<QAction> FAction;

    void ApplyShortCuts();
    // BuildInto's parts: the window takes every item's action at once, and the menu its items
    // when it first opens.
    void CarryShortcuts(QWidget* shortcutHost);
    void PrepareMenu(QMenu* menu);
    void FillMenu(QMenu* menu);
};

class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* AOwner);
    TMenuItem* Items() const { return FItems; }
    void BuildInto(QMenuBar* bar, QWidget* shortcutHost);

private:
    TMenuItem* FItems;
};

// A menu that would open at a control; nothing here opens it unless a control asks.
class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* AOwner);
    TMenuItem* Items() const { return FItems; }

private:
    TMenuItem* FItems;
};

QKeySequence ShortCutToKeySequence(int shortCut);
