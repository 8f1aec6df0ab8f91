// Standard controls: panel, status bar, image, button and the plain-text rich edit.
#pragma once

#include "platform/controls.h"
#include "render/bitmap.h"

#include <vector>

class QPushButton;
class QPlainTextEdit;

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);
    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    AnsiString Caption;
    int TabOrder = 0;
    void PaintWindow(QPainter& painter, const QRect& exposed) override;
};

struct TStatusPanel {
    // Display text: the status bar shows file names, which 8-bit text cannot always hold.
    AnsiString Text;
    int Width = 50;
    // Panels added after the others may keep to the bar's right end; the last of the others then
    // reaches up to them.
    bool AtRightEnd = false;
};

class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* AOwner);
    int PanelCount() const { return static_cast<int>(FPanels.size()); }
    TStatusPanel& Panels(int index) { return FPanels.at(static_cast<std::size_t>(index)); }
    const TStatusPanel& Panels(int index) const {
        return FPanels.at(static_cast<std::size_t>(index));
    }
    void AddPanel(int width, bool atRightEnd = false);
    // Shows a panel's new text at once.
    void SetPanelText(int index, const AnsiString& text);
    // Where each panel lies on the bar; the last one reaches the bar's right end.
    QRect PanelRect(int index) const;
    bool SimplePanel = false;
    void PaintWindow(QPainter& painter, const QRect& exposed) override;

private:
    std::vector<TStatusPanel> FPanels;
};

// Shows a picture; with AutoSize it always has the picture's size (0 x 0 without one).
class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    TPicture* Picture() { return &FPicture; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool Stretch = false;
    TAnchors Anchors = akLeft | akTop;
    void SetBounds(int left, int top, int width, int height) override;
    void Paint() override;

private:
    void PictureChanged();
    TPicture FPicture;
    bool FAutoSize = false;
};

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    AnsiString Caption() const;
    void SetCaption(const AnsiString& caption);
    bool Default = false;
    bool Cancel = false;
    int ModalResult = 0;
    int TabOrder = 0;
    // Runs OnClick and hands the button's modal result to its form.
    void Click() override;
    QPushButton* Button() const;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A multi-line text area used as plain text. Lines is a live view of its text.
class TRichEdit : public TWinControl {
public:
    explicit TRichEdit(TComponent* AOwner);
    bool PlainText = true;
    void SetScrollBars(TScrollStyle style);
    void SetWordWrap(bool wrap);
    bool WordWrap() const { return FWordWrap; }
    int TabOrder = 0;
    // Lines joined by CR LF; CR LF, CR or LF in a new text start new lines.
    AnsiString Text() const;
    void SetText(const AnsiString& text);
    // The same text in UTF-8, which loses no character that was typed.
    std::string TextUtf8() const;
    void SetTextUtf8(const std::string& text);
    // The lines of the text; an empty last line is left out.
    TStringList Lines() const;
    QPlainTextEdit* Editor() const;

private:
    bool FWordWrap = true;
};
