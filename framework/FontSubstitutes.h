// Stand-ins for the Windows font faces the forms name.
#pragma once

namespace framework {

// Registers, once per process, which installed face draws each Windows face; QFont then
// resolves the Windows names by itself. GUI thread only.
void RegisterFontSubstitutes();

}  // namespace framework
