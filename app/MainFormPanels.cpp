// The main window: Panel2, the logo and the birthday group.
#include "app/MainForm.h"

namespace brisvel {

void TForm1::CreatePanels() {}

}  // namespace brisvel
