/*
 * Implements the standard controls. TPanel and TStatusBar paint their own background, bevels and
 * text, and both use DrawBevel for the frames. A status bar's panel layout comes from PanelRect,
 * which PaintWindow asks for each panel in turn. TImage sends every change of size through its
 * SetBounds override, so AutoSize and a newly loaded picture both end there. TButton and TRichEdit
 * wrap a Qt widget that the base class holds as Handle(), and TRichEdit converts between the
 * editor's line breaks and CR LF each time its text is read or set.
 */
#include "platform/stdctrls.h"

#include "io/ansi.h"
#include "platform/application.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

namespace {

// Draws a one-pixel frame just inside the area, since QRect's right() and bottom() are the last
// pixels inside it. Raised puts the light colour on the top and left edges and the dark one on the
// bottom and right; lowered swaps them; bvNone draws nothing.
void DrawBevel(QPainter& painter, const QRect& area, TBevelCut cut) {
    if (cut == bvNone)
        return;
    const QColor light(255, 255, 255);
    const QColor dark(128, 128, 128);
    const QColor topLeft = cut == bvRaised ? light : dark;
    const QColor bottomRight = cut == bvRaised ? dark : light;
    painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), topLeft);
    painter.fillRect(QRect(area.left(), area.top(), 1, area.height()), topLeft);
    painter.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), bottomRight);
    painter.fillRect(QRect(area.right(), area.top(), 1, area.height()), bottomRight);
}

} // namespace

// ---- TPanel

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) {}

// The base paint runs first, then the outer bevel on the whole control, the inner bevel, and the
// caption centred in what is left.
void TPanel::PaintWindow(QPainter& painter, const QRect& exposed) {
    TWinControl::PaintWindow(painter, exposed);
    QRect area(0, 0, Width(), Height());
    DrawBevel(painter, area, BevelOuter);
    // The area shrinks only when an outer bevel was drawn, so the inner bevel lies just inside it.
    // For a 100 x 40 panel, the outer frame covers columns 0 to 99 and the inner one columns 1 to
    // 98.
    if (BevelOuter != bvNone)
        area.adjust(1, 1, -1, -1);
    DrawBevel(painter, area, BevelInner);
    if (!Caption.empty()) {
        painter.setPen(ColorToQColor(clWindowText));
        painter.drawText(area, Qt::AlignCenter, ToQString(Caption));
    }
}

// ---- TStatusBar

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner) {}

void TStatusBar::AddPanel(int width, bool atRightEnd) {
    FPanels.push_back({AnsiString(), width, atRightEnd});
}

// Panels uses at(), so an index out of range throws before anything is repainted.
void TStatusBar::SetPanelText(int index, const AnsiString& text) {
    Panels(index).Text = text;
    Repaint();
}

// Example: a bar 400 wide with panels of widths 100, 80 and 60, the last kept at the right end.
// The loop takes 60 off, giving end 340 and others 2. Panel 0 is (0, 100 wide). Panel 1 is the
// last of the others, so it runs from 100 to 340, 240 wide. Panel 2 starts at end, giving (340, 60
// wide).
QRect TStatusBar::PanelRect(int index) const {
    // The panels kept to the right end come after all the others.
    int others = PanelCount();
    int end = Width();
    // Only an unbroken run of AtRightEnd panels at the tail is counted; an AtRightEnd panel with
    // ordinary panels after it is laid out as an ordinary one.
    while (others > 0 && Panels(others - 1).AtRightEnd)
        end -= Panels(--others).Width;
    int left = index < others ? 0 : end;
    for (int i = index < others ? 0 : others; i < index; ++i)
        left += Panels(i).Width;
    const bool last = index == others - 1;
    // The last ordinary panel stretches to the right-end group. It becomes 0 wide, never negative,
    // when the right-end panels already take more than the bar's width.
    const int width = last ? std::max(0, end - left) : Panels(index).Width;
    return QRect(left, 0, width, Height());
}

void TStatusBar::PaintWindow(QPainter& painter, const QRect& exposed) {
    TWinControl::PaintWindow(painter, exposed);
    // On a scaled screen the unhinted face keeps the letters of a word evenly spaced.
    painter.setFont(TFont().QFontFor(painter.device()->devicePixelRatioF()));
    painter.setPen(ColorToQColor(clWindowText));
    for (int i = 0; i < PanelCount(); ++i) {
        // Each panel keeps a 2-pixel gap above it and to its right. Its text is then inset 3
        // pixels from the left bevel and 2 from the right.
        const QRect area = PanelRect(i).adjusted(0, 2, -2, 0);
        DrawBevel(painter, area, bvLowered);
        painter.drawText(area.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         DisplayToQString(Panels(i).Text));
    }
}

// ---- TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
    // Any load into the picture runs PictureChanged. The picture is a member, so it never outlives
    // the captured this.
    FPicture.OnChange = [this] { PictureChanged(); };
    // Inside TImage's own constructor this call reaches TImage::SetBounds. FAutoSize is still
    // false, so the 105 x 105 size is taken as given.
    SetBounds(0, 0, 105, 105);
}

// Switching AutoSize on re-applies the current bounds so the picture's size takes over at once.
// Switching it off keeps whatever size the image already has.
void TImage::SetAutoSize(bool value) {
    FAutoSize = value;
    if (value)
        SetBounds(Left(), Top(), Width(), Height());
}

void TImage::SetBounds(int left, int top, int width, int height) {
    // With AutoSize the requested width and height are ignored; without a picture, TPicture
    // reports 0 x 0.
    if (FAutoSize) {
        width = FPicture.Width();
        height = FPicture.Height();
    }
    TGraphicControl::SetBounds(left, top, width, height);
}

void TImage::PictureChanged() {
    // The size is brought up to date before the repaint is requested, so the repaint covers the
    // new bounds.
    SetBounds(Left(), Top(), Width(), Height());
    Invalidate();
}

// The bitmap is drawn unscaled at the top-left corner; with no bitmap nothing is drawn.
void TImage::Paint() {
    if (const TBitmap* bitmap = FPicture.Bitmap())
        Canvas()->Draw(0, 0, bitmap->Image());
}

// ---- TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner, new QPushButton) {
    // The signal handler does not call Click itself; it hands Click to Application->Dispatch, so
    // OnClick runs through the application's dispatch.
    QObject::connect(Button(), &QPushButton::clicked,
                     [this] { Application->Dispatch([this] { Click(); }); });
    // A Qt auto-default button becomes the default one when it gets focus in a dialog; turning
    // this off keeps Return from pressing a button just because it is focused.
    Button()->setAutoDefault(false);
}

// Handle() is the QPushButton given to the base constructor, which is why the static_cast holds.
QPushButton* TButton::Button() const { return static_cast<QPushButton*>(Handle()); }

AnsiString TButton::Caption() const { return FromQString(Button()->text()); }

void TButton::SetCaption(const AnsiString& caption) { Button()->setText(ToQString(caption)); }

void TButton::Click() {
    TWinControl::Click();
    // A ModalResult of 0 sets nothing, and a button with no parent form only runs OnClick.
    if (ModalResult != 0)
        if (TForm* form = ParentForm())
            form->SetModalResult(ModalResult);
}

// ---- TRichEdit

TRichEdit::TRichEdit(TComponent* AOwner) : TWinControl(AOwner, new QPlainTextEdit) {
    // Return belongs to the text; Tab moves the focus on.
    Editor()->setTabChangesFocus(true);
    // Goes through SetWordWrap so that FWordWrap and the editor's wrap mode agree from the start.
    SetWordWrap(true);
}

QPlainTextEdit* TRichEdit::Editor() const { return static_cast<QPlainTextEdit*>(Handle()); }

// Scroll bars are either always shown or always hidden, never shown only when needed; ssNone hides
// both.
void TRichEdit::SetScrollBars(TScrollStyle style) {
    const bool horizontal = style == ssHorizontal || style == ssBoth;
    const bool vertical = style == ssVertical || style == ssBoth;
    Editor()->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn
                                                      : Qt::ScrollBarAlwaysOff);
    Editor()->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TRichEdit::SetWordWrap(bool wrap) {
    FWordWrap = wrap;
    Editor()->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

namespace {

QString EditorText(const QPlainTextEdit* editor) {
    // The raw text: toPlainText() would turn a no-break space (byte 0xA0) into a plain one.
    QString text = editor->document()->toRawText();
    // Both separators become '\n' first, so the next step turns them into CR LF as well. Example:
    // "a", paragraph separator, "b" becomes "a\nb" and then "a\r\nb".
    text.replace(QChar(QChar::ParagraphSeparator), QChar('\n'));
    text.replace(QChar(QChar::LineSeparator), QChar('\n'));
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text;
}

void SetEditorText(QPlainTextEdit* editor, QString shown) {
    // CR LF must be replaced before a lone CR; the other order would make each CR LF two line
    // breaks. Example: "a\r\nb\rc" becomes "a\nb\rc" and then "a\nb\nc".
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QChar('\r'), QChar('\n'));
    editor->setPlainText(shown);
}

} // namespace

// Text and SetText pass through the 8-bit conversions ToQString and FromQString. The UTF-8 pair
// below uses QString's UTF-8 conversion instead.
AnsiString TRichEdit::Text() const { return FromQString(EditorText(Editor())); }

void TRichEdit::SetText(const AnsiString& text) { SetEditorText(Editor(), ToQString(text)); }

std::string TRichEdit::TextUtf8() const { return EditorText(Editor()).toStdString(); }

void TRichEdit::SetTextUtf8(const std::string& text) {
    SetEditorText(Editor(), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// Built from Text(), so the lines come from its CR LF-joined form.
TStringList TRichEdit::Lines() const {
    TStringList lines;
    lines.SetText(Text());
    return lines;
}
