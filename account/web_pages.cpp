/*
 * Builds page addresses and hands them to the desktop's browser. The page openers all end in
 * openWebPage, so its placeholder check covers each of them, and they drop its result because the
 * user has already been told. The About box only displays the host's name.
 */
#include "account/web_pages.h"

#include "model/global_constants.h"
#include "model/prompts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QObject>
#include <QUrl>

namespace {

// The argument is appended unchanged, so it must start with a slash; a "#" in it starts the
// fragment.
bool openOnWebHost(const char *pathAndFragment)
{
    return openWebPage(QString::fromStdString(GlobalConstants::webHost()) + QString::fromUtf8(pathAndFragment));
}

} // namespace

bool openWebPage(const QString &address)
{
    if (GlobalConstants::isPlaceholderAddress(address)) {
        Prompts::inform(QObject::tr("提示"), QObject::tr("该网页服务尚未配置，无法打开：") + QLatin1Char('\n') + address,
                        PromptRequest::Warning);
        return false;
    }
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
    return true;
}

void openMoreAppsPage()
{
    openWebPage(QString::fromStdString(GlobalConstants::appsPageAddress()));
}

void openContactPage()
{
    openWebPage(QString::fromStdString(GlobalConstants::contactPageAddress()));
}

void openProductPage()
{
    openWebPage(QString::fromStdString(GlobalConstants::productPageAddress()));
}

void openModelDownloadHelpPage()
{
    openOnWebHost("/lqxocrhelp#ManuallyDownloadModel");
}

void openPPOCRModelDownloadHelpPage()
{
    openOnWebHost("/lqxocrhelp#PPOCRDownloadModel");
}

void showAboutBox()
{
    const QString host = QUrl(QString::fromStdString(GlobalConstants::webHost())).host();
    PromptRequest request;
    request.kind = PromptRequest::Plain;
    request.title = QObject::tr("关于软件");
    request.text = QObject::tr("版本:") + QCoreApplication::applicationVersion() + QStringLiteral("\n\n")
        + QObject::tr("更多信息") + host + QLatin1Char('\n');
    Prompts::ask(request);
}
