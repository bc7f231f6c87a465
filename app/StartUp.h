// The program's start-up: the application object, the four windows, the message loop.
//
// Ownership: the application object made by RunBrisvel owns the windows; the globals Form1 to
// Form4 point at them for as long as they live. The windows go first, then the sessions (and
// with the default one the engine). GUI thread only.
#pragma once

namespace brisvel {

// The whole process entry: RunStartUp with an application object, then the windows are
// destroyed and the sessions freed. Returns 0 also when start-up failed: the failure has been
// shown.
int RunBrisvel(int& argc, char** argv);

// The entry after the application object exists: sets the title, creates the windows, runs the
// message loop until the main window closes. An exception escaping these steps goes to the
// application's exception handling. Returns 0.
int RunStartUp();

// Sets the application title and creates Form1 (the main window), Form2, Form3 and Form4, in
// that order; only the main window is shown, by the message loop.
void CreateWindows();

}  // namespace brisvel
