// The links of the details: a friend's home page and a new mail to the friend.
//
// Only web addresses and mail addresses leave the program: a home page that is a file path or
// has any scheme but http, https or ftp would have the desktop start a program or open a local
// file, so it opens nothing and the user is told why. A link is either a URL to open or the
// reason it is not opened, never both.
#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace brisvel {

struct TLink {
    QUrl Url;         // valid when the link opens
    QString Refusal;  // why it does not open, otherwise
};

// A home page with http, https or ftp and a host opens as written; one without a scheme that
// looks like a host name with an optional port and path (pilot00.narod.ru/me) opens with
// "http://" in front.
TLink HomePageLink(const QString& text);

// mailto: with the address and the fixed subject, both percent-encoded as UTF-8; an empty
// address, or one that is not local-part@domain, opens nothing.
TLink MailLink(const QString& address);

// The mail's subject.
inline constexpr const char* MailSubject = "Привет! А в программе Korvalen'a твое мыло!!! Вот :)";

// Opens the link through the desktop, or shows its refusal as a tool tip at anchor.
void OpenLink(const TLink& link, QWidget* anchor);

}  // namespace brisvel
