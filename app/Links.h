// The links the windows open: a friend's home page, a web site, a new mail to an address.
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

// A web site's address: only an http or https URL with a host opens, as written.
TLink WebLink(const QString& address);

// mailto: with the address and the subject, both percent-encoded as UTF-8; an empty address, or
// one that is not local-part@domain, opens nothing.
TLink MailLink(const QString& address, const QString& subject);

// The subject of a mail to a friend, written from the main window's details.
inline constexpr const char* MailSubject = "Привет! А в программе Korvalen'a твое мыло!!! Вот :)";

// Opens the link through the desktop, or shows its refusal as a tool tip at anchor.
void OpenLink(const TLink& link, QWidget* anchor);

}  // namespace brisvel
