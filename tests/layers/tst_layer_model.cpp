// The model layer on its own: records, SRT times, the post-filter, prompts and language tables link
// with nothing but Qt.
#include <QtTest>

#include "model/my_sub.h"
#include "model/post_filter.h"
#include "model/prompts.h"
#include "model/speech_languages.h"
#include "model/srt_time.h"

class TestLayerModel : public QObject
{
    Q_OBJECT

private slots:
    void standsAlone()
    {
        // A line that stays for two seconds becomes one block.
        QList<My_sub> frames;
        for (qint64 t = 0; t <= 2000; t += 200) {
            My_sub frame;
            frame.time = t;
            frame.has_rect = 1;
            frame.text_list = {QStringLiteral("Hello there")};
            frame.rect_list = {QRect(100, 600, 300, 40)};
            frames << frame;
        }
        const QList<My_sub_ok> blocks = PostFilter::processTextV2(frames);
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks.first().text, QStringLiteral("Hello there"));

        // Without dialogs installed, nothing is shown and the answer is "no".
        QVERIFY(!Prompts::dialogHandler());
        QVERIFY(!Prompts::question(QStringLiteral("t"), QStringLiteral("x")));

        QCOMPARE(speechLanguageCodesById().front(), std::string("auto"));
        QCOMPARE(speechLanguageCodeForId(1), std::string("zh"));
    }
};

QTEST_GUILESS_MAIN(TestLayerModel)
#include "tst_layer_model.moc"
