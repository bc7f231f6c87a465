// The main window: the record grid.
#include "app/MainForm.h"

namespace brisvel {

void TForm1::CreateGrid() {}

}  // namespace brisvel
