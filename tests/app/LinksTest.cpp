// The links: which home-page texts, site addresses and mail addresses open what, and that what opens
// reaches the desktop while what does not tells the user why, at the link.

#include "app/Links.h"
#include "tests/app/UrlRecorder.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QToolTip>
#include <QUrlQuery>
#include <QWidget>

using namespace brisvel;

namespace {

// The links may reach any of these schemes, including ones they must refuse. Each is routed to the
// recorder, so a file, javascript or smb address that got through would land in Opened instead of
// on the real desktop.
const QStringList RecordedSchemes = {"http", "https", "ftp", "mailto", "file", "javascript", "smb"};

}  // namespace

// recorder_ lives as long as the test object and collects each URL that QDesktopServices is asked
// to open.
class LinksTest : public QObject {
    Q_OBJECT

    TUrlRecorder recorder_;

private Q_SLOTS:
    // QDesktopServices calls the handler's "Open" slot by name for every registered scheme.
    // Registering once for the whole case keeps the handlers in force for every row and test.
    void initTestCase() {
        for (const QString& scheme : RecordedSchemes) {
            QDesktopServices::setUrlHandler(scheme, &recorder_, "Open");
        }
    }

    // Unregisters before recorder_ is destroyed, so no later openUrl reaches a dead object.
    void cleanupTestCase() {
        for (const QString& scheme : RecordedSchemes) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    // Each row pairs typed home-page text with the URL it should open.
    void homePage_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("opens");  // empty: nothing

        // A scheme-less address gets http: put in front, with its port, path and query kept.
        QTest::newRow("host and path") << "pilot00.narod.ru/me" << "http://pilot00.narod.ru/me";
        QTest::newRow("host alone") << "www.example.com" << "http://www.example.com";
        QTest::newRow("host with port") << "example.com:8080/a?b=c" << "http://example.com:8080/a?b=c";
        // Surrounding blanks are trimmed before the text is judged; a blank inside the address
        // refuses (see "blank inside").
        QTest::newRow("blanks around") << "  example.com  " << "http://example.com";
        QTest::newRow("Cyrillic host") << "пример.рф" << "http://пример.рф";
        QTest::newRow("http") << "http://example.com/x" << "http://example.com/x";
        // The scheme is matched without regard to case, and the expected URL spells it in lower
        // case.
        QTest::newRow("https, upper-case scheme") << "HTTPS://example.com" << "https://example.com";
        QTest::newRow("ftp") << "ftp://ftp.example.com/pub" << "ftp://ftp.example.com/pub";

        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks") << "   " << "";
        // From here on every row refuses: paths, a single word, non-web schemes, a host-less http
        // address and option-like text.
        QTest::newRow("absolute path") << "/usr/bin/xterm" << "";
        QTest::newRow("home path") << "~/.bashrc" << "";
        QTest::newRow("relative path") << "../x.sh" << "";
        QTest::newRow("single word") << "xterm" << "";
        QTest::newRow("file scheme") << "file:///etc/passwd" << "";
        QTest::newRow("mailto scheme") << "mailto:a@example.com" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("Windows path") << "C:\\Windows\\calc.exe" << "";
        // It carries the http scheme but has no host, so a web scheme alone is not enough to open.
        QTest::newRow("http without host") << "http:///etc/passwd" << "";
        QTest::newRow("blank inside") << "example.com/a b" << "";
        QTest::newRow("option-like") << "--help" << "";
    }

    // A refusal shows as an empty Url. The second compare ties it to a non-empty Refusal, and an
    // opened link to an empty one, so every outcome is exactly one of the two.
    void homePage() {
        QFETCH(QString, text);
        QFETCH(QString, opens);
        const TLink link = HomePageLink(text);
        QCOMPARE(link.Url, opens.isEmpty() ? QUrl() : QUrl(opens));
        QCOMPARE(link.Refusal.isEmpty(), !opens.isEmpty());
    }

    // Unlike a home page, a web-site address must carry its http or https scheme, so "example.org"
    // refuses here.
    void webSite_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");

        QTest::newRow("https") << "https://example.org" << true;
        QTest::newRow("http with a path") << "http://example.org/news?p=1" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://example.org" << true;
        QTest::newRow("ftp") << "ftp://example.org" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("without a scheme") << "example.org" << false;
        QTest::newRow("without a host") << "https:///etc/passwd" << false;
        QTest::newRow("empty") << "" << false;
    }

    // A web site opens only as an http or https address, as written.
    void webSite() {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        const TLink link = WebLink(address);
        // An accepted address comes back as the QUrl of the text, unchanged.
        QCOMPARE(link.Url, opens ? QUrl(address) : QUrl());
        QCOMPARE(link.Refusal.isEmpty(), opens);
    }

    // The "to" column is the expected mailto path, after trimming and any change to the domain.
    void mail_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("to");  // the address the mail goes to; empty: nothing opens

        QTest::newRow("plain") << "ivan@mail.ru" << "ivan@mail.ru";
        QTest::newRow("dots and plus") << "ivan.petrov+book@mail.ru" << "ivan.petrov+book@mail.ru";
        QTest::newRow("blanks around") << " ivan@mail.ru " << "ivan@mail.ru";
        // The Cyrillic domain is expected in its ASCII-compatible xn-- form, while the local part
        // stays as typed.
        QTest::newRow("Cyrillic domain") << "ivan@почта.рф" << "ivan@xn--80a1acny.xn--p1ai";

        QTest::newRow("empty") << "" << "";
        QTest::newRow("no at") << "ivan.mail.ru" << "";
        QTest::newRow("two ats") << "a@b@mail.ru" << "";
        QTest::newRow("no domain") << "ivan@" << "";
        QTest::newRow("no local part") << "@mail.ru" << "";
        QTest::newRow("domain without dot") << "ivan@localhost" << "";
        QTest::newRow("blank inside") << "iv an@mail.ru" << "";
        // A "?" would add its own query items, such as a cc, to the mailto URL. The
        // single-query-item check in mail() depends on this row refusing.
        QTest::newRow("header smuggled in") << "ivan@mail.ru?cc=other@mail.ru" << "";
        QTest::newRow("leading dot") << ".ivan@mail.ru" << "";
    }

    void mail() {
        QFETCH(QString, address);
        QFETCH(QString, to);
        // Every row uses the program's own MailSubject, so the subject check below is a round trip
        // of that text through the URL query.
        const TLink link = MailLink(address, QString::fromUtf8(MailSubject));
        if (to.isEmpty()) {
            // A refused address yields an invalid, default QUrl, not merely an empty one.
            QVERIFY(!link.Url.isValid());
            QVERIFY(!link.Refusal.isEmpty());
            return;
        }
        QVERIFY(link.Refusal.isEmpty());
        QCOMPARE(link.Url.scheme(), QStringLiteral("mailto"));
        QCOMPARE(link.Url.path(), to);
        const QUrlQuery query(link.Url);
        // Exactly one query item, the subject: no cc, body or extra header gets through.
        QCOMPARE(query.queryItems().size(), 1);
        // FullyDecoded undoes the percent-encoding, so the value must equal the original Unicode
        // subject.
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QString::fromUtf8(MailSubject));
    }

    // RFC 6068: the subject travels as percent-encoded UTF-8, blanks and all.
    void mailSubjectIsPercentEncodedUtf8() {
        // toEncoded gives the transmitted form. Only the start and the end of the encoded subject
        // are checked, against literal bytes.
        const QByteArray encoded = MailLink(QStringLiteral("ivan@mail.ru"), QString::fromUtf8(MailSubject)).Url.toEncoded();
        QVERIFY2(encoded.startsWith("mailto:ivan@mail.ru?subject=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82"), encoded);
        QVERIFY2(encoded.endsWith("%D0%92%D0%BE%D1%82%20%3A%29"), encoded);  // "Вот :)"
    }

    // A real, shown widget stands in for the link so that a tooltip can be placed at it. Waiting
    // for exposure makes sure it is mapped first.
    void openingGoesToTheDesktopAndARefusalToTheUser() {
        QWidget link;
        link.resize(100, 16);
        link.show();
        QVERIFY(QTest::qWaitForWindowExposed(&link));

        // Starts from an empty record, so the counts below count only this test's openings.
        recorder_.Opened.clear();
        OpenLink(HomePageLink(QStringLiteral("pilot00.narod.ru/me")), &link);
        OpenLink(MailLink(QStringLiteral("ivan@mail.ru"), QStringLiteral("Тема")), &link);
        QCOMPARE(recorder_.Opened.size(), 2);
        QCOMPARE(recorder_.Opened[0], QUrl(QStringLiteral("http://pilot00.narod.ru/me")));
        QCOMPARE(recorder_.Opened[1].scheme(), QStringLiteral("mailto"));
        // A successful opening shows no tooltip.
        QVERIFY(!QToolTip::isVisible());

        // A refused link must not reach the desktop, so the count stays at 2, and its Refusal text
        // appears as a tooltip at the widget.
        const TLink refused = HomePageLink(QStringLiteral("file:///etc/passwd"));
        OpenLink(refused, &link);
        QCOMPARE(recorder_.Opened.size(), 2);
        // QTRY_VERIFY polls, since the tooltip may appear only after events are processed.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), refused.Refusal);
        // Hides the tooltip so it does not outlive the test.
        QToolTip::hideText();
    }
};

// The GUI application must exist before the widget, tooltip and desktop-service calls made by the
// tests.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    LinksTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LinksTest.moc"
