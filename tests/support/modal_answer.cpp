#include "tests/support/modal_answer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>

void answerNextModal(std::function<void(QWidget*)> inspect) {
    auto* timer = new QTimer;  // deletes itself once done
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, started, inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr) {
            inspect(modal);
            if (QApplication::activeModalWidget() == modal) modal->close();
        } else if (started->elapsed() < 5000) {
            return;
        }
        timer->stop();
        timer->deleteLater();
    });
    timer->start(20);
}
