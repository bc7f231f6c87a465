// The modal "about" window.
#pragma once

#include "framework/Form.h"

#include <QPointer>

class QLabel;

namespace brisvel {

class TForm3 : public framework::TForm {
    Q_OBJECT

public:
    TForm3();

protected:
    // Takes a copy of the main window's logo, which exists by now (it is made first).
    void FormCreate() override;

private:
    QLabel* Image1 = nullptr;
};

inline QPointer<TForm3> Form3;

}  // namespace brisvel
