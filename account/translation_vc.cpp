/*
 * Edits the language settings of one job and runs a translation of its blocks, paid in points,
 * through UserModule. setTask() comes before the rest: it stores the job, fills the boxes and
 * connects the handlers that write each choice back to the job. translate() asks for confirmation,
 * listens for the answer and sends the request; onTranslationCompleted() merges the reply into the
 * job or explains the failure. pendingAnswer ties these steps together: it is set while a request
 * is open, and dropPendingRequest() ends the wait when the dialog closes, is destroyed or sends
 * again.
 */
#include "account/translation_vc.h"
#include "ui_translation_vc.h"

#include "account/account_prompts.h"
#include "account/user_module.h"
#include "editor/q_progress_indicator.h"
#include "model/al_language.h"
#include "job/my_video_suborc.h"
#include "model/prompts.h"

#include <QDebug>

namespace {
const QStringList kPreferredCodes{QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("ja"),
                                  QStringLiteral("ko")};

void addLanguage(QComboBox *box, const Al_Language &language)
{
    box->addItem(language.displayName(), QVariant::fromValue(language));
}

// Makes the first item whose language has the code current; false when none has.
bool selectCode(QComboBox *box, const QString &code)
{
    for (int i = 0; i < box->count(); ++i) {
        const QVariant data = box->itemData(i);
        // Separators hold no language, so the conversion test skips them.
        if (data.canConvert<Al_Language>() && data.value<Al_Language>().code == code) {
            box->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}
} // namespace

TranslationVC::TranslationVC(QWidget *parent)
    : QDialog(parent), ui(new Ui::TranslationVCClass), userModule(UserModule::instance())
{
    ui->setupUi(this);
    setWindowTitle(tr("多语言设置"));
    progressIndicator = new QProgressIndicator(this);
    progressIndicator->setColor(Qt::gray);
    // The animation keeps running; later code only shows or hides the indicator.
    progressIndicator->startAnimation();
    progressIndicator->hide();
    ui->qProg_horizontalLayout->addWidget(progressIndicator);
    connect(ui->to_WebTranslation_pushButton, &QPushButton::clicked, this, &TranslationVC::translate);
}

TranslationVC::~TranslationVC()
{
    dropPendingRequest();
    emit leavingPage();
    delete ui;
}

void TranslationVC::setTask(My_video_subORC *job)
{
    task = job;
    // The box is set before its handler is connected, so opening the dialog does not mark the job
    // as changed. A second call would connect the handlers again and append the languages twice.
    if (task->isShowTranslation)
        ui->isMultilingualTr_checkBox->setChecked(true);
    connect(ui->isMultilingualTr_checkBox, &QCheckBox::stateChanged, this, [this](int) {
        task->isShowTranslation = ui->isMultilingualTr_checkBox->isChecked();
        task->markChanged();
        emit leavingPage();
    });
    initLanguageBoxes();
}

void TranslationVC::initLanguageBoxes()
{
    const Al_LanguageInfo *catalogue = Al_LanguageInfo::instance();
    const QList<Al_Language> languages = catalogue->sortedLanguages();

    addLanguage(ui->raw_tr_comboBox, catalogue->findByCode(QStringLiteral("auto")));
    for (const QString &code : kPreferredCodes) {
        const Al_Language language = catalogue->findByCode(code);
        addLanguage(ui->raw_tr_comboBox, language);
        addLanguage(ui->target_comboBox, language);
    }
    // The positions follow from the items above: "auto" plus four preferred languages fill 0 to 4
    // in the source box, and the four alone fill 0 to 3 in the target box. Changing the length of
    // kPreferredCodes means changing both numbers.
    ui->raw_tr_comboBox->insertSeparator(5);
    ui->target_comboBox->insertSeparator(4);
    for (const Al_Language &language : languages) {
        if (kPreferredCodes.contains(language.code))
            continue;
        addLanguage(ui->raw_tr_comboBox, language);
        addLanguage(ui->target_comboBox, language);
    }

    qDebug().noquote() << "选中的:" << task->source_language;
    if (!selectCode(ui->raw_tr_comboBox, task->source_language))
        ui->raw_tr_comboBox->setCurrentIndex(0);
    if (task->translation_languages.isEmpty())
        task->translation_languages = QStringList{QStringLiteral("en")};
    if (!selectCode(ui->target_comboBox, task->translation_languages.first()))
        ui->target_comboBox->setCurrentIndex(0);

    // Both handlers are connected after the initial selection; otherwise merely filling the boxes
    // would mark the job as changed and turn on isShowTranslation.
    connect(ui->raw_tr_comboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const Al_Language language = ui->raw_tr_comboBox->itemData(index).value<Al_Language>();
        qDebug().noquote() << "Selected Language (Separator): " << language.code;
        qDebug().noquote() << "Selected Language (Separator): " << language.zh;
        task->source_language = language.code;
        task->markChanged();
        showPreview();
    });
    connect(ui->target_comboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        task->isShowTranslation = true;
        const Al_Language language = ui->target_comboBox->itemData(index).value<Al_Language>();
        task->setTranslationLanguage(language.code);
        task->markChanged();
        qDebug().noquote() << "目标语言" << task->translation_languages;
        showPreview();
    });
    showPreview();
}

// translate() quotes this label in its confirmation, so each language change has to refresh it.
void TranslationVC::showPreview()
{
    ui->translation_info_label->setText(task->translationPreview());
}

void TranslationVC::translate()
{
    if (!task) {
        Prompts::inform(tr("错误!"), tr("错误!没有处理对象"));
        return;
    }
    PromptRequest confirm;
    confirm.kind = PromptRequest::Plain;
    confirm.title = tr("再次确认");
    confirm.text = tr("本功能将消耗积分\n\n %1").arg(ui->translation_info_label->text());
    confirm.acceptText = tr("去翻译");
    confirm.rejectText = tr("取消");
    if (!Prompts::ask(confirm)) {
        qDebug() << "Button 2 clicked";
        return;
    }
    // An earlier request is dropped first, so one answer at most is awaited. The connection is
    // made before sending, so that even an immediate answer arrives.
    dropPendingRequest();
    pendingAnswer = connect(userModule, &UserModule::translationCompleted, this, &TranslationVC::onTranslationCompleted);
    progressIndicator->show();
    // Remembered because the target box can be changed while the request is open.
    requestedLanguage = task->translation_languages.value(0);
    userModule->requestTranslation(QStringLiteral("mysrt"), task->source_language, requestedLanguage,
                                   task->toTranslationJson());
}

void TranslationVC::onTranslationCompleted(bool success, int statusCode, QString errorMessage,
                                           QJsonObject responseData)
{
    // Clearing the connection first matters for close() below: it leads to done(), which would
    // otherwise abort a request that is already answered.
    disconnect(pendingAnswer);
    pendingAnswer = {};
    progressIndicator->hide();
    if (success) {
        qDebug() << responseData;
        const QJsonObject data = responseData.value(QStringLiteral("data")).toObject();
        QString language = data.value(QStringLiteral("target_language")).toString();
        if (language.isEmpty())
            language = requestedLanguage;
        // A block the reply leaves out keeps the translation it had.
        QJsonObject translated = data.value(QStringLiteral("translated_text")).toObject();
        for (qsizetype i = 0; i < task->sub_ok_list.size(); ++i) {
            // Blocks are keyed by their index as text. With three blocks and a reply holding "0"
            // and "2", key "1" is added from that block's own translation.
            const QString key = QString::number(i);
            if (!translated.contains(key))
                translated.insert(key, task->sub_ok_list.at(i).translations.value(language));
        }
        task->fromTranslationJson(language, translated);
        task->markChanged();
        close();
        AccountPrompts::showNotice(tr("翻译成功") + errorMessage);
        return;
    }
    // Failures leave the dialog open. Code 4 offers the sign-in window, code 3 reports missing
    // points, and other codes show the message that came with the answer.
    if (statusCode == 4) {
        PromptRequest signIn;
        signIn.kind = PromptRequest::Plain;
        signIn.title = tr("登录才能继续");
        signIn.text = tr("登录才能继续");
        signIn.acceptText = tr("去登录");
        signIn.rejectText = tr("取消");
        if (Prompts::ask(signIn))
            UserModule::instance()->openLoginWindow();
        else
            qDebug() << "Button 2 clicked";
    } else if (statusCode == 3) {
        PromptRequest points;
        points.kind = PromptRequest::Plain;
        points.title = tr("积分不足!");
        points.text = tr("积分不足!") + errorMessage;
        points.acceptText = tr("取消");
        Prompts::ask(points);
    } else {
        AccountPrompts::showNotice(tr("翻译失败") + errorMessage);
    }
}

void TranslationVC::done(int result)
{
    // accept() and reject() both end here, so either result drops an open request.
    dropPendingRequest();
    QDialog::done(result);
}

void TranslationVC::dropPendingRequest()
{
    if (!pendingAnswer)
        return;
    // Disconnected before the abort, so a signal raised by it cannot reach
    // onTranslationCompleted().
    disconnect(pendingAnswer);
    pendingAnswer = {};
    userModule->abortTranslation();
    progressIndicator->hide();
}

QWidget *makeTranslationDialog(My_video_subORC *job, QWidget *parent)
{
    auto *dialog = new TranslationVC(parent);
    dialog->setTask(job);
    return dialog;
}
