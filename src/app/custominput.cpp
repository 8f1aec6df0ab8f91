#include "app/custominput.h"

#include <QPushButton>
#include <QShortcut>

TDlgCustomInput::TDlgCustomInput(TComponent* AOwner) : TForm(AOwner) {
    Name = "DlgCustomInput";
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetCaption("Custom");
    SetClientSize(321, 133);
    Position = poScreenCenter;
    Color = clBtnFace;
    Font.Name = "MS Sans Serif";
    Font.Height = -11;
    Font.Color = clWindowText;
    // The controls were laid out for this font; the window hands it down to them. On a scaled
    // screen the face without horizontal hinting keeps the letters of a word evenly spaced.
    Handle()->setFont(Font.QFontFor(Handle()->devicePixelRatioF()));

    // The tab order is the order in which the controls join the form.
    ed_Custom = new TRichEdit(this);
    ed_Custom->Name = "ed_Custom";
    ed_Custom->SetParent(this);
    ed_Custom->SetBounds(16, 16, 289, 69);
    ed_Custom->PlainText = true;
    ed_Custom->SetScrollBars(ssBoth);
    // Long lines scroll sideways, so a hint or label keeps the line breaks the user typed.
    ed_Custom->SetWordWrap(false);
    ed_Custom->TabOrder = 0;

    but_Ok = new TButton(this);
    but_Ok->Name = "but_Ok";
    but_Ok->SetParent(this);
    but_Ok->SetBounds(81, 100, 75, 25);
    but_Ok->SetCaption("Ok");
    but_Ok->Default = true;
    but_Ok->ModalResult = mrOk;
    but_Ok->TabOrder = 1;

    but_Cancel = new TButton(this);
    but_Cancel->Name = "but_Cancel";
    but_Cancel->SetParent(this);
    but_Cancel->SetBounds(165, 100, 75, 25);
    but_Cancel->SetCaption("Cancel");
    but_Cancel->Cancel = true;
    but_Cancel->ModalResult = mrCancel;
    but_Cancel->TabOrder = 2;

    // A button that has the focus takes Return itself, as dialog buttons do; with the focus
    // anywhere else Return goes to the text or to "Ok".
    but_Ok->Button()->setAutoDefault(true);
    but_Ok->Button()->setDefault(true);
    but_Cancel->Button()->setAutoDefault(true);

    // Return belongs to the text, so Ctrl+Return is the key that takes it, wherever the focus is.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, Handle());
        QPushButton* ok = but_Ok->Button();
        QObject::connect(shortcut, &QShortcut::activated, ok, [ok] { ok->click(); });
    }

    QWidget::setTabOrder(ed_Custom->Handle(), but_Ok->Handle());
    QWidget::setTabOrder(but_Ok->Handle(), but_Cancel->Handle());
    // The window hands the focus to the text area as soon as it is activated.
    ed_Custom->SetFocus();
}

TDlgCustomInput::~TDlgCustomInput() {
    // The controls go while the form is still whole.
    DestroyComponents();
}
