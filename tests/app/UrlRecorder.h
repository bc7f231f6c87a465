// Receives what the desktop would be asked to open, in place of the desktop: a test points
// QDesktopServices's URL handlers for the schemes it watches at Open.
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

class TUrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> Opened;

public Q_SLOTS:
    void Open(const QUrl& url) { Opened.push_back(url); }
};
