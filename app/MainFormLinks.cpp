// The main window: the home-page and e-mail links of the details.
#include "app/MainForm.h"

#include "app/Links.h"
#include "framework/controls/DBText.h"
#include "framework/data/FieldText.h"

namespace brisvel {

// A refused link says why at the link itself.
void TForm1::DBText1Click() {
    OpenLink(HomePageLink(framework::FieldDisplayText(Table1WWW)), DBText1);
}

void TForm1::DBText2Click() {
    OpenLink(MailLink(framework::FieldDisplayText(Table1email), QString::fromUtf8(MailSubject)), DBText2);
}

}  // namespace brisvel
