#include "main.h"

bool TDlgKelvoran::QuerySaveChanges() { return true; }
void TDlgKelvoran::mnu_NewZolClick(TObject*) {}
void TDlgKelvoran::mnu_LoadzolClick(TObject*) {}
void TDlgKelvoran::mnu_SaveZolClick(TObject*) {}
void TDlgKelvoran::mnu_SaveZolAsClick(TObject*) {}
