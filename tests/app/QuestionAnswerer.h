// Answers the message boxes a test's code puts up, as the user would, and keeps what they asked.
//
// A box is modal and runs its own loop, so the answerer looks for it from a timer that fires
// inside that loop, answers each box once with the button it was given, and leaves boxes alone
// after it is destroyed.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <vector>

struct TAskedQuestion {
    QString Text;
    QString Caption;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
};

class TQuestionAnswerer {
public:
    explicit TQuestionAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
        // Often enough that a test does not wait, seldom enough to cost nothing.
        constexpr int PollMs = 5;
        QObject::connect(&timer_, &QTimer::timeout, [this] { AnswerOpenBox(); });
        timer_.start(PollMs);
    }

    void SetAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
    const std::vector<TAskedQuestion>& Asked() const { return asked_; }

private:
    void AnswerOpenBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box == answered_) {
            return;
        }
        answered_ = box;
        asked_.push_back({box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                          box->standardButton(box->defaultButton())});
        box->button(answer_)->click();
    }

    QMessageBox::StandardButton answer_;
    QTimer timer_;
    QPointer<QMessageBox> answered_;
    std::vector<TAskedQuestion> asked_;
};
