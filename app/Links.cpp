#include "app/Links.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QStringList>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <initializer_list>

namespace brisvel {

namespace {

// Dot-separated labels of letters, digits and inner hyphens, at least two of them, as host
// names and IPv4 addresses are written; letters may be any script's (internationalised names).
constexpr const char* HostPattern = R"((?:[\p{L}\p{N}](?:[\p{L}\p{N}-]*[\p{L}\p{N}])?\.)+[\p{L}\p{N}](?:[\p{L}\p{N}-]*[\p{L}\p{N}])?)";

const QRegularExpression& BareHomePage() {
    static const QRegularExpression pattern(QStringLiteral("^%1(?::\\d{1,5})?(?:[/?#]\\S*)?$").arg(
        QLatin1StringView(HostPattern)));
    return pattern;
}

const QRegularExpression& MailAddress() {
    // The local part: letters, digits and the specials of an unquoted address that mean
    // nothing in a mailto URL; dots only between them.
    static const QRegularExpression pattern(
        QStringLiteral("^([\\p{L}\\p{N}!$'*+=^_`{|}~-]+(?:\\.[\\p{L}\\p{N}!$'*+=^_`{|}~-]+)*)@(%1)$").arg(
            QLatin1StringView(HostPattern)));
    return pattern;
}

// A scheme is letters first, then letters, digits, '+', '-' or '.', then ':' (RFC 3986).
const QRegularExpression& Scheme() {
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    return pattern;
}

TLink Refused(const QString& reason) {
    return {QUrl(), reason};
}

// A text that starts with a scheme opens when the scheme is one of schemes (any case) and the
// rest makes a URL with a host; one of another scheme is refused with schemeRefusal.
TLink SchemedLink(const QString& text, std::initializer_list<QLatin1StringView> schemes,
                  const QString& schemeRefusal) {
    const QRegularExpressionMatch scheme = Scheme().match(text);
    if (scheme.hasMatch()) {
        const QString name = scheme.captured(1).toLower();
        if (std::find(schemes.begin(), schemes.end(), name) == schemes.end()) return Refused(schemeRefusal);
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) {
            return {url, {}};
        }
    }
    return Refused(QStringLiteral("Не открыто: «%1» — не веб-адрес").arg(text));
}

}  // namespace

TLink HomePageLink(const QString& text) {
    const QString page = text.trimmed();
    if (page.isEmpty()) {
        return Refused(QStringLiteral("Домашняя страница не указана"));
    }
    // Before the scheme test: "host:port/path" reads as a scheme "host" too.
    if (BareHomePage().match(page).hasMatch()) {
        const QUrl url(QStringLiteral("http://") + page, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) {
            return {url, {}};
        }
    }
    return SchemedLink(page, {QLatin1StringView("http"), QLatin1StringView("https"), QLatin1StringView("ftp")},
                       QStringLiteral("Не открыто: открываются только веб-адреса (http, https, ftp)"));
}

TLink WebLink(const QString& address) {
    return SchemedLink(address.trimmed(), {QLatin1StringView("http"), QLatin1StringView("https")},
                       QStringLiteral("Не открыто: открываются только веб-адреса (http, https)"));
}

TLink MailLink(const QString& address, const QString& subject) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) {
        return Refused(QStringLiteral("Адрес электронной почты не указан"));
    }
    const QRegularExpressionMatch parts = MailAddress().match(trimmed);
    const QByteArray domain = parts.hasMatch() ? QUrl::toAce(parts.captured(2)) : QByteArray();
    if (domain.isEmpty()) {
        return Refused(QStringLiteral("Не открыто: «%1» — не адрес электронной почты").arg(trimmed));
    }
    // RFC 6068: what is neither unreserved nor one of these is percent-encoded in the address;
    // the subject keeps only the unreserved characters.
    const QByteArray local = QUrl::toPercentEncoding(parts.captured(1), "!$'*+");
    const QByteArray encodedSubject = QUrl::toPercentEncoding(subject);
    return {QUrl::fromEncoded("mailto:" + local + '@' + domain + "?subject=" + encodedSubject, QUrl::StrictMode),
            {}};
}

void OpenLink(const TLink& link, QWidget* anchor) {
    if (link.Url.isValid()) {
        QDesktopServices::openUrl(link.Url);
        return;
    }
    QToolTip::showText(anchor->mapToGlobal(QPoint(0, anchor->height())), link.Refusal, anchor);
}

}  // namespace brisvel
