#include "main.h"

void TDlgKelvoran::SaveDocument(const AnsiString&) {}
void TDlgKelvoran::LoadDocument(const AnsiString&) {}
bool TDlgKelvoran::LoadMap(const AnsiString&) { return false; }
void TDlgKelvoran::OpenCommandLineFile() {}
