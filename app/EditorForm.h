// The record editor: a modal dialog for a new friend or changes to the current one.
#pragma once

#include "framework/Form.h"

#include <QPointer>

namespace brisvel {

class TForm2 : public framework::TForm {
    Q_OBJECT

public:
    TForm2();
};

inline QPointer<TForm2> Form2;

}  // namespace brisvel
