// Pictures of the shared widgets: the busy indicator at its sizes and colours, beside a label.
#include <QHBoxLayout>
#include <QLabel>
#include <QtTest>

#include "editor/q_progress_indicator.h"
#include "support/screens.h"

// Puts three running busy indicators of different size and colour in one row beside a text label
// and saves the window as a single picture. The label's language is chosen when the program is
// built.
class WidgetScreens : public QObject
{
    Q_OBJECT
private slots:
    void busyIndicator()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("QProgressIndicator"));
        auto *layout = new QHBoxLayout(&window);
        const QList<QPair<int, QColor>> kinds{{20, Qt::black}, {32, QColor("#24A5DE")}, {48, Qt::gray}};
        for (const auto &kind : kinds) {
            // The window is the parent and deletes the indicators when it leaves scope. The fixed
            // size keeps the layout from stretching them, so 20, 32 and 48 pixels stay comparable.
            auto *indicator = new QProgressIndicator(&window);
            indicator->setFixedSize(kind.first, kind.first);
            indicator->setColor(kind.second);
            indicator->startAnimation();
            layout->addWidget(indicator);
        }
#ifdef LQX_SCREENS_IN_ENGLISH
        layout->addWidget(new QLabel(QStringLiteral("Recognising, please wait…"), &window));
#else
        layout->addWidget(new QLabel(QStringLiteral("正在识别，请稍候…"), &window));
#endif
        window.resize(320, 80);
        QVERIFY(Screens::save(&window, QStringLiteral("busy_indicator")));
    }
};

QTEST_MAIN(WidgetScreens)
#include "screens_widgets.moc"
