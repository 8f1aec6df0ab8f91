#include "main.h"

void TDlgKelvoran::SaveAsImage() {}
void TDlgKelvoran::mnu_SaveAsImageClick(TObject*) { SaveAsImage(); }
