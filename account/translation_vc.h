#pragma once
// The editor's "多语言设置" dialog for one job: source and target language of the translation, the
// display of translations in the editor's rows, a preview of the cost, and the one-click cloud
// translation of every block through the account client.

#include <QDialog>
#include <QJsonObject>
#include <QMetaObject>
#include <QString>

namespace Ui {
class TranslationVCClass;
}
class My_video_subORC;
class QProgressIndicator;
class UserModule;

class TranslationVC : public QDialog
{
    Q_OBJECT

public:
    explicit TranslationVC(QWidget *parent = nullptr);
    // Emits leavingPage, so that the editor rebuilds its rows.
    ~TranslationVC() override;

    // Binds the dialog to the job (not owned) and fills the language boxes.
    void setTask(My_video_subORC *task);
    void initLanguageBoxes();
    // The one-click translation: confirmation, then the request.
    void translate();
    void onTranslationCompleted(bool success, int statusCode, QString errorMessage, QJsonObject responseData);

    // True while a translation request is waiting for its answer.
    bool isWaiting() const { return static_cast<bool>(pendingAnswer); }

signals:
    void leavingPage();

public slots:
    // Closing the dialog while it waits drops the request.
    void done(int result) override;

private:
    void showPreview();
    void dropPendingRequest();

    Ui::TranslationVCClass *ui;
    My_video_subORC *task = nullptr;
    UserModule *userModule;
    QProgressIndicator *progressIndicator;
    QMetaObject::Connection pendingAnswer;
    QString requestedLanguage; // the target of the request in flight
};

// Builds the dialog for a job, for the editor's translation hook.
QWidget *makeTranslationDialog(My_video_subORC *job, QWidget *parent);
