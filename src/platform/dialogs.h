// The common file dialogs: settings the program gives them and the file name they return.
#pragma once

#include "base/classes.h"

enum TOpenOption : unsigned {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofPathMustExist = 1u << 11,
    ofFileMustExist = 1u << 12,
    ofEnableSizing = 1u << 23,
};
using TOpenOptions = unsigned;

class TFileDialog : public TComponent {
public:
    enum class Kind { Open, Save };
    TFileDialog(TComponent* AOwner, Kind kind) : TComponent(AOwner), DialogKind(kind) {}

    // Pairs of description and pattern, all separated by "|"; FilterIndex 1 is the first pair.
    AnsiString Filter;
    int FilterIndex = 1;
    AnsiString DefaultExt;
    AnsiString FileName;
    AnsiString InitialDir;
    AnsiString Title;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
    const Kind DialogKind;

    // True when a file was chosen; FileName then holds it. A name chosen without an extension
    // gets the extension of the chosen filter, or DefaultExt when that filter names none.
    bool Execute();
    // The extension a name typed without one gets under the filter at that index (1-based):
    // the filter's own ("*.bmp" gives "bmp"), or DefaultExt for "*.*" and the like.
    AnsiString ExtensionFor(int filterIndex) const;
};

class TOpenDialog : public TFileDialog {
public:
    explicit TOpenDialog(TComponent* AOwner) : TFileDialog(AOwner, Kind::Open) {}
};

class TSaveDialog : public TFileDialog {
public:
    explicit TSaveDialog(TComponent* AOwner) : TFileDialog(AOwner, Kind::Save) {}
};
