// The editor and the translation dialog as the application joins them at start-up: "翻译字幕" opens the
// real dialog for the editor's job, and every page it leaves rebuilds the editor's rows, up to the
// translations of the account service (a stand-in on 127.0.0.1) showing in them.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include "account/translation_vc.h"
#include "account/user_module.h"
#include "app/startup.h"
#include "editor/srt_custom_item.h"
#include "editor/srt_qlist_widget.h"
#include "editor_test_support.h"
#include "support/account_standin.h"
#include "support/account_test_support.h"

using namespace EditorTestSupport;

namespace {
const QString kEmail = QStringLiteral("editor@example.org");
const QString kPassword = QStringLiteral("translate-me-2");

TranslationVC *shownTranslationDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<TranslationVC *>(w); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QTextEdit *translationEdit(SRTQListWidget *list, int row)
{
    return child<QTextEdit>(list->ensureRowWidget(row), "textEdit_2");
}
} // namespace

class EditorTranslationTest : public QObject
{
    Q_OBJECT

    AccountStandIn *service = nullptr;
    AccountTestSupport::AnsweringHandler *handler = nullptr;

private slots:
    void initTestCase()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        service = new AccountStandIn;
        service->useAsServices();
        service->addUser(kEmail, QStringLiteral("编辑"), kPassword, 100);
        handler = new AccountTestSupport::AnsweringHandler;
        Prompts::setHandler(handler);
        Startup::installHooks();
    }

    void translateFromTheEditor()
    {
        UserModule *client = UserModule::instance();
        client->login(kEmail, kPassword);
        QTRY_VERIFY_WITH_TIMEOUT(client->isLoggedIn(), 60000);

        auto job = completedJob(journeyBlocks());
        QVERIFY(job);
        QPointer<VideoQtWidgets> editor = openEditor(job.get(), QSize(1500, 800), false);
        auto *list = child<SRTQListWidget>(editor, "listWidget");
        QCOMPARE(list->count(), 4);
        QVERIFY(translationEdit(list, 0)->isHidden());

        // The button opens the real dialog, modal, bound to this editor's job.
        child<QPushButton>(editor, "toTranslationVC_pushButton")->click();
        QPointer<TranslationVC> dialog = shownTranslationDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->windowModality() != Qt::NonModal);
        QCOMPARE(job->translation_languages, QStringList{QStringLiteral("en")});
        QCOMPARE(child<QLabel>(dialog, "translation_info_label")->text(), job->translationPreview());

        // The display switch leaves the page: the rows come back with their translation editors.
        child<QCheckBox>(dialog, "isMultilingualTr_checkBox")->click();
        QVERIFY(job->isShowTranslation);
        QVERIFY(!translationEdit(list, 0)->isHidden());
        QCOMPARE(translationEdit(list, 0)->toPlainText(), QString());

        // The translation lands in the job; the dialog closes, and its end rebuilds the rows.
        handler->on(QStringLiteral("再次确认"), PromptAnswer::Accepted);
        QTest::mouseClick(child<QPushButton>(dialog, "to_WebTranslation_pushButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 60000);
        const QList<BurnedLine> lines = journeyLines();
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(job->sub_ok_list.at(i).translations.value(QStringLiteral("en")),
                     QStringLiteral("[en] ") + lines.at(i).text);
            QCOMPARE(translationEdit(list, i)->toPlainText(), QStringLiteral("[en] ") + lines.at(i).text);
        }

        // A second dialog with another target: closing it shows that language's (empty) texts.
        child<QPushButton>(editor, "toTranslationVC_pushButton")->click();
        dialog = shownTranslationDialog();
        QVERIFY(dialog);
        auto *target = child<QComboBox>(dialog, "target_comboBox");
        target->setCurrentIndex(2); // 日语
        QCOMPARE(job->translation_languages.value(0), QStringLiteral("ja"));
        dialog->close();
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(translationEdit(list, 0)->toPlainText(), QString());

        editor->close();
        QTRY_VERIFY(editor.isNull());
    }
};

LQX_EDITOR_TEST_MAIN(EditorTranslationTest)
#include "tst_editor_translation.moc"
