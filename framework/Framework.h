// The application framework: the application object, forms, and the exception path from Qt's
// handlers to the application's exception display.
//
// Ownership: the one TApplication (global Application) owns every form made by CreateForm and
// destroys them, last created first, before the GUI goes away. Forms own their controls through
// Qt's parent-child tree.
//
// Threads: everything here belongs to the GUI thread, the thread that made the application
// object. Code that Qt calls back is entered through Guard (or Connect), so exceptions reach
// TApplication::HandleException instead of unwinding through Qt.
#pragma once

#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Guard.h"
#include "framework/MessageBox.h"
