// The search window: moves the main window's table to the first friend matching as the user types.
#pragma once

#include "framework/Form.h"

#include <QPointer>

namespace brisvel {

class TForm4 : public framework::TForm {
    Q_OBJECT

public:
    TForm4();
};

inline QPointer<TForm4> Form4;

}  // namespace brisvel
