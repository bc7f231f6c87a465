// The main window: the menus and the commands.
#include "app/MainForm.h"

namespace brisvel {

void TForm1::CreateMenus() {}

}  // namespace brisvel
