#include "emap/MapPageSetup.h"

#include "app/shell/BrenvikView.h"
#include "emap/MapDlg.h"

void RegisterMapPage() {
    CBrenvikView::SetPageFactory(2, [](QWidget* parent) { return new CMapDlg(parent); });
}
