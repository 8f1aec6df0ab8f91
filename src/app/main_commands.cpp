#include "main.h"

void TDlgKelvoran::mnu_SelectAllClick(TObject*) {}
void TDlgKelvoran::mnu_UnselectallClick(TObject*) {}
void TDlgKelvoran::mnu_ReverseSelectClick(TObject*) {}
void TDlgKelvoran::mnu_DeleteAllItemsClick(TObject*) {}
void TDlgKelvoran::Deleteallitems1Click(TObject*) {}
void TDlgKelvoran::mnu_AlignLeftClick(TObject*) {}
void TDlgKelvoran::mnu_AlignRightClick(TObject*) {}
void TDlgKelvoran::mnu_AlignTopClick(TObject*) {}
void TDlgKelvoran::mnu_AlignBottomClick(TObject*) {}
