/*
 * Binds two controls to persistent settings. The constructor loads the stored values into the
 * controls, and from then on each change is written straight back by its handler, so there is no
 * separate save step.
 */
#include "app/general_setting.h"

#include "model/global_constants.h"
#include "model/prompts.h"

#include <QMessageBox>

using namespace GlobalConstants;

GeneralSetting::GeneralSetting(QWidget *parent) : QWidget(parent), settings(ORGANIZATION_NAME, APPLICATION_NAME)
{
    ui.setupUi(this);
    // The controls show the stored values before their handlers are connected: building writes nothing.
    ui.is_autoSaveProject_checkBox->setChecked(settings.value(GENERAL_IS_AUTO_SAVE_PROJECT_KEY, true).toBool());
    connect(ui.is_autoSaveProject_checkBox, &QCheckBox::stateChanged, this, &GeneralSetting::onAutoSaveToggled);

    // Emptied first so that the two entries added next have the indexes 0 and 1 used below.
    ui.rj_language_comboBox->clear();
    ui.rj_language_comboBox->addItem(tr("简体中文"), QStringLiteral("zh"));
    ui.rj_language_comboBox->addItem(tr("英文"), QStringLiteral("en"));
    const QString language = settings.value(GENERAL_RJ_LANGUAGE_KEY, QStringLiteral("zh")).toString();
    // Any stored value other than "en" selects the first entry, Chinese.
    ui.rj_language_comboBox->setCurrentIndex(language == QLatin1String("en") ? 1 : 0);
    connect(ui.rj_language_comboBox, &QComboBox::currentTextChanged, this, &GeneralSetting::onLanguageChanged);
}

void GeneralSetting::onAutoSaveToggled()
{
    settings.setValue(GENERAL_IS_AUTO_SAVE_PROJECT_KEY, ui.is_autoSaveProject_checkBox->isChecked());
}

void GeneralSetting::onLanguageChanged()
{
    // Stores the entry's data ("zh" or "en"), not its label, which is translated. It is written
    // before the prompt, so the answer does not affect it.
    settings.setValue(GENERAL_RJ_LANGUAGE_KEY, ui.rj_language_comboBox->currentData().toString());
    PromptRequest request;
    request.kind = PromptRequest::Warning;
    request.title = tr("提示");
    request.text = tr("重启软件，语言设置生效");
    request.acceptButton = QMessageBox::Yes;
    Prompts::ask(request);
}
