// The main window: the photograph with its display effects.
#include "app/MainForm.h"

namespace brisvel {

void TForm1::CreatePhoto() {}

}  // namespace brisvel
