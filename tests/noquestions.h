// For the child programs that tests start: nothing may be asked, since a question would stop the
// script; one that comes ends the child with exit code 3 and says what was asked.
#pragma once

#include "platform/interaction.h"

#include <cstdio>
#include <cstdlib>

class NoQuestions : public TInteraction {
public:
    int MessageBox(const AnsiString& text, const AnsiString&, int) override {
        std::fprintf(stderr, "unexpected question: %s\n", text.c_str());
        std::_Exit(3);
    }
    void ShowMessage(const AnsiString& text) override { MessageBox(text, "", MB_OK); }
    bool ExecuteFileDialog(TFileDialog&) override {
        return MessageBox("file dialog", "", 0), false;
    }
    int ShowModal(TForm&) override { return MessageBox("modal form", "", 0), mrCancel; }
};
