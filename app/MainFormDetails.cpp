// The main window: the current friend's details.
#include "app/MainForm.h"

namespace brisvel {

void TForm1::CreateDetails() {}

}  // namespace brisvel
