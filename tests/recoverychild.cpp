// A stand-in for the program that a crash test can kill: it starts the main window as the program
// does, makes a scripted set of changes to the board, writes what Save would write to a file the
// test names, says "ready", and runs the message loop until it is killed.
//
//   recovery_child --program <folder>/kelvoran [--map <bmp>] [--place N] [--save-as <zol>]
//                  [--place N] --expect <file>
// The options run in the order given.
#include "app/main.h"
#include "app/recovery.h"
#include "io/ansi.h"
#include "noquestions.h"
#include "platform/interaction.h"

#include <QApplication>
#include <QFile>
#include <cstdio>

namespace {

// Tokens of every kind, at places that differ with each one, hints and label lines with bytes
// above 0x7F among them.
void Place(TDlgKelvoran& form, int count) {
    for (int i = 0; i < count; ++i) {
        const int n = form.FItems->Count();
        TTokenControl* token = nullptr;
        switch (n % 3) {
        case 0: {
            auto* player = form.NewPlacedToken(n % 2 ? form.CSPlayer7 : form.CSPlayer2);
            form.Document().SetHintOf(player->Id(), "hold \xE9\x80 angle " + std::to_string(n));
            token = player;
            break;
        }
        case 1: {
            auto* label = form.NewPlacedToken(form.CSBomspot_CustomText);
            form.SetLabelText(label, "push B\r\nline \xFC" + std::to_string(n) + "\r\n");
            token = label;
            break;
        }
        default:
            token = form.NewPlacedToken(form.CSGrenade3);
            break;
        }
        form.MoveToken(token, form.MainImage->Left() + 5 + (n * 23) % 150,
                       form.MainImage->Top() + 3 + (n * 17) % 100);
        form.SetModified();
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    TApplication application(argc, argv);
    Application->Initialize();
    Application->SetTitle("Kelvoran");
    Application->SetInteraction(std::make_unique<NoQuestions>());
    std::vector<AnsiString> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    Application->SetParams({});
    for (std::size_t i = 0; i + 1 < args.size(); i += 2)
        if (args[i] == "--program")
            Application->SetExeName(args[i + 1]);

    TDlgKelvoran* form = nullptr;
    Application->CreateForm(form);
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        const AnsiString& option = args[i];
        const AnsiString& value = args[i + 1];
        if (option == "--map") {
            // As New does it.
            form->FFileName.clear();
            form->FModified = false;
            if (!form->LoadMap(value))
                return 4;
        } else if (option == "--place") {
            Place(*form, std::stoi(value));
        } else if (option == "--save-as") {
            form->SaveDialog_zol->FileName = value;
            form->SaveDocument(value);
            form->FRecovery->BoardStateChanged();
            if (form->FModified)
                return 5;
        } else if (option == "--expect") {
            QFile expected(ToNativePath(value));
            const std::string bytes = form->DocumentBytes();
            if (!expected.open(QIODevice::WriteOnly) ||
                expected.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                    static_cast<qint64>(bytes.size()))
                return 6;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    Application->Run();
    return 0;
}
