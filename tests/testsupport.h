// Shared test helpers: a scripted stand-in for every blocking interaction, a main window in a
// temporary program folder with its own maps, and small picture fixtures.
#pragma once

#include "app/main.h"

#include <QImage>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AskedBox {
    std::string Kind; // "MessageBox" or "ShowMessage"
    AnsiString Text;
    AnsiString Caption;
    int Flags = 0;
};

struct AskedFile {
    TFileDialog::Kind DialogKind = TFileDialog::Kind::Open;
    AnsiString Title;
    AnsiString Filter;
    int FilterIndex = 0;
    AnsiString DefaultExt;
    AnsiString InitialDir;
    AnsiString FileName;
    TOpenOptions Options = 0;
};

// Answers in order and records what was asked. A question nobody scripted fails the test and
// answers Cancel (or No where there is no Cancel).
class ScriptedInteraction : public TInteraction {
public:
    std::deque<int> Answers;
    // nullopt cancels the dialog; a value is the name the user chose or typed.
    std::deque<std::optional<AnsiString>> Files;
    // Each runs one modal form and returns its modal result.
    std::deque<std::function<int(TForm&)>> Modals;

    std::vector<AskedBox> Boxes;
    std::vector<AskedFile> FileDialogs;
    std::vector<AnsiString> ModalCaptions;

    int MessageBox(const AnsiString& text, const AnsiString& caption, int flags) override;
    void ShowMessage(const AnsiString& text) override;
    bool ExecuteFileDialog(TFileDialog& dialog) override;
    int ShowModal(TForm& form) override;

    // The texts of all boxes, in order.
    std::vector<AnsiString> Texts() const;
};

// Installs a scripted interaction for the life of the object.
class ScriptedScope {
public:
    ScriptedScope();
    ~ScriptedScope();
    ScriptedInteraction& operator*() { return *FScript; }
    ScriptedInteraction* operator->() { return FScript; }

private:
    ScriptedInteraction* FScript;
    std::unique_ptr<TInteraction> FPrevious;
};

// A program folder in a temporary place: "<dir>/kelvoran" with "<dir>/maps" beside it. The user's
// own maps folder starts empty and is emptied again at the end, so no test sees another's maps.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    AnsiString Path() const;                       // "<dir>/"
    AnsiString MapsPath() const;                   // "<dir>/maps/"
    AnsiString File(const AnsiString& name) const; // "<dir>/<name>"
    // Writes a bitmap into the maps folder and returns its full path.
    AnsiString AddMap(const AnsiString& name, int width, int height);

private:
    QTemporaryDir FDir;
};

// The main window, built as the program builds it, in its own program folder, with a scripted
// interaction. Command-line arguments are given before the window is made.
class MainWindowFixture {
public:
    explicit MainWindowFixture(std::vector<AnsiString> params = {}, bool show = true);
    ~MainWindowFixture();
    TDlgKelvoran* operator->() { return FForm; }
    TDlgKelvoran& Form() { return *FForm; }
    ScriptedInteraction& Script() { return *FScript; }
    ProgramFolder& Folder() { return FFolder; }
    // Takes the window down (as the program does at its end); the destructor does it otherwise.
    void Destroy();
    // Ends the program and starts it again from the same folder with these arguments.
    void Restart(std::vector<AnsiString> params, bool show = true);
    // Panel texts of the status bar.
    AnsiString Panel(int index) const;

private:
    ProgramFolder FFolder;
    ScriptedScope FScript;
    TDlgKelvoran* FForm = nullptr;
};

// Places a token of the template's look at (left, top) in window coordinates through the board
// document, its fields first changed as `change` says, and returns its control.
template <class Token>
Token* PlaceToken(TDlgKelvoran& form, Token* from, int left, int top,
                  const std::function<void(board::Token&)>& change) {
    board::Token token = form.TokenFrom(*from, left, top);
    change(token);
    return static_cast<Token*>(form.Place(std::move(token)));
}

// Adds a line to a label's text without measuring it again.
inline void AddLine(TCSBomspot* label, const AnsiString& line) {
    TStringList lines = label->Lines();
    lines.Add(line);
    label->SetTextLinesUnmeasured(lines);
}

// The tooltip a token shows, or empty.
inline AnsiString TooltipOf(const TControl& control) {
    AnsiString text;
    return control.Tooltip(text) ? text : AnsiString();
}

// A bitmap file of 24 bits per pixel whose pixel (x, y) has the colour PatternColor(x, y).
std::string BitmapBytes(int width, int height);
QRgb PatternColor(int x, int y);
// The same pattern as another program saves it: "png" or "jpeg" (whose pixels come back only
// near the pattern's).
std::string PictureBytes(int width, int height, const char* format);
void WriteBytes(const AnsiString& fileName, const std::string& bytes);
std::string ReadBytes(const AnsiString& fileName);

// What the window shows, as pixels of its client area.
QImage GrabClient(TForm& form);

class QMenu;
class QMenuBar;
// Opens the menu bar's menu of that caption with a click, as the user does, and waits until it
// shows; nullptr when there is no such menu or it does not open.
QMenu* OpenMenuWithTheMouse(QMenuBar* bar, const QString& caption);

// "#RRGGBB".
std::string HexColour(QRgb colour);
// Empty when the pictures have the same size and colours (alpha aside); else the first few
// pixels that differ and how many do.
std::string ImageDifferences(const QImage& actual, const QImage& expected);
