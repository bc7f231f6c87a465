// The main window: the home-page and e-mail links of the details.
#include "app/MainForm.h"

#include "app/Links.h"
#include "framework/data/FieldText.h"

namespace brisvel {

namespace {

// Where a link's refusal is shown: at the link, or at the window while the link is not there.
QWidget* Anchor(QWidget* form, const char* link) {
    QWidget* anchor = form->findChild<QWidget*>(QLatin1StringView(link));
    return anchor != nullptr ? anchor : form;
}

}  // namespace

void TForm1::DBText1Click() {
    OpenLink(HomePageLink(framework::FieldDisplayText(Table1WWW)), Anchor(this, "DBText1"));
}

void TForm1::DBText2Click() {
    OpenLink(MailLink(framework::FieldDisplayText(Table1email)), Anchor(this, "DBText2"));
}

}  // namespace brisvel
