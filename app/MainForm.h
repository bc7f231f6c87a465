// The main window: the friends table, the current friend's details, today's birthdays.
#pragma once

#include "framework/Form.h"

#include <QPointer>

namespace brisvel {

class TForm1 : public framework::TForm {
    Q_OBJECT

public:
    TForm1();
};

// Made by start-up; the other windows reach the table through it.
inline QPointer<TForm1> Form1;

}  // namespace brisvel
