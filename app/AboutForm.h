// The modal "about" window.
#pragma once

#include "framework/Form.h"

#include <QPointer>

namespace brisvel {

class TForm3 : public framework::TForm {
    Q_OBJECT

public:
    TForm3();
};

inline QPointer<TForm3> Form3;

}  // namespace brisvel
