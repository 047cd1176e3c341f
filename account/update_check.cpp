/*
 * Asks a web host for the published version and, if it is newer and not skipped, tells the user.
 * showUpdateDialog() creates an UpdateInfo, hands it to requestLatestVersion() on a pool thread
 * and, when a version was found, lets presentUpdate() show it on the application's thread. The two
 * steps share that record and run one after the other, so it needs no lock. A refused address, a
 * failed request or a reply of another shape ends the check without a box.
 */
#include "account/update_check.h"

#include "account/service_address.h"
#include "model/global_constants.h"
#include "model/prompts.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

namespace {

constexpr time_t kConnectTimeoutSeconds = 3;
constexpr time_t kReadTimeoutSeconds = 5;

// The record of the last check; it lives until the process ends.
UpdateInfo *g_updateInfo = nullptr;

void presentUpdate(UpdateInfo &info)
{
    PromptRequest box;
    box.kind = PromptRequest::Plain;
    box.title = QObject::tr("检测到新版本");
    box.text = QObject::tr("本地版本") + QStringLiteral(" : ") + QString::fromStdString(versionToText(info.localVersion))
               + QStringLiteral("\n") + QObject::tr("最新版本") + QStringLiteral(" : ")
               + QString::fromStdString(versionToText(info.remoteVersion)) + QStringLiteral("\n\n")
               + QObject::tr("更新内容") + QStringLiteral(": ") + QString::fromUtf8(info.newContent.c_str());
    box.acceptText = QObject::tr("去更新");
    box.alternateText = QObject::tr("跳过本版本更新");
    box.rejectText = QObject::tr("下次再说");
    switch (Prompts::choose(box)) {
    case PromptAnswer::Accepted:
        // The address comes from the constants, not from the reply, so the host does not choose
        // which page opens.
        QDesktopServices::openUrl(QUrl(QString::fromStdString(info.downloadUrl)));
        break;
    case PromptAnswer::Alternate:
        info.saveSkipVersion();
        break;
    case PromptAnswer::Rejected:
        qDebug() << "cancel!";
        break;
    }
}

} // namespace

UpdateInfo::UpdateInfo(double local)
    : slug(GlobalConstants::UPDATE_SLUG),
      downloadUrl(GlobalConstants::productPageAddress()),
      localVersion(local),
      settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
{
    bool isNumber = false;
    const double stored = settings.value(GlobalConstants::UPDATE_SKIP_VERSION_KEY).toDouble(&isNumber);
    // A missing or non-numeric setting becomes 0.0, which stands for no skipped version.
    skipVersion = isNumber ? stored : 0.0;
}

// Does not compare versions itself; the caller has already done so.
bool UpdateInfo::setNewVersion(const std::string &content, double version)
{
    hasNewVersion = true;
    remoteVersion = version;
    newContent = content;
    qInfo().noquote() << "有新版本:" << remoteVersion << "本地版本为：" << localVersion << "\n\n"
                      << "更新内容:" << QString::fromUtf8(newContent.c_str());
    return hasNewVersion;
}

void UpdateInfo::saveSkipVersion()
{
    settings.setValue(GlobalConstants::UPDATE_SKIP_VERSION_KEY, remoteVersion);
}

std::string versionToText(double version)
{
    // The first call only measures: 2.9 needs five characters. The second writes them, and the
    // extra one in its size is for the terminating zero that std::string keeps behind its text.
    const int size = std::snprintf(nullptr, 0, "%.3lf", version);
    std::string text(size_t(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.3lf", version);
    return text;
}

bool requestLatestVersion(UpdateInfo &info)
{
    QString why;
    const QUrl host =
        ServiceAddress::checked(GlobalConstants::settingValue(GlobalConstants::UPDATE_HOST_KEY).toString(), &why);
    if (!host.isValid()) {
        qInfo().noquote() << "Update check not sent:" << why;
        return false;
    }
    QString prefix = host.path();
    // A base path of "/blog/" becomes "/blog", and "/" becomes empty, so the joined path has no
    // double slash.
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    const std::string path = prefix.toStdString() + "/wp-json/wp/v2/pages?slug=" + info.slug;
    // httplib::Client takes scheme, host and port only; the path travels with Get().
    const std::string origin = host.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                             | QUrl::RemoveUserInfo | QUrl::StripTrailingSlash)
                                   .toStdString();

    httplib::Client client(origin);
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(kConnectTimeoutSeconds, 0);
    client.set_read_timeout(kReadTimeoutSeconds, 0);
    client.set_write_timeout(kConnectTimeoutSeconds, 0);
    const httplib::Result response = client.Get(path.c_str());
    if (!response) {
        qInfo().noquote() << "HTTP error: " + QString::fromStdString(httplib::to_string(response.error()));
        return false;
    }
    if (response->status != 200)
        return false;

    // at() and get() throw on a missing key or a wrong type, which the second handler turns into a
    // plain "no update". parse_error derives from json::exception, so its handler has to stand
    // first.
    try {
        const nlohmann::json page = nlohmann::json::parse(response->body);
        if (!page.is_array() || page.empty() || page.at(0).is_null())
            return false;
        const nlohmann::json &acf = page.at(0).at("acf");
        if (!acf.contains("win_version") || acf.at("win_version").is_null())
            return false;
        const double remote = acf.at("win_version").get<double>();
        // With local 2.9 and skipped 3.0, a published 3.0 stays quiet, 3.1 is announced and 2.8 is
        // not newer. Skipping therefore covers one version, not the ones after it.
        if (remote != info.skipVersion && remote > info.localVersion)
            info.setNewVersion(acf.at("win_new_content").get<std::string>(), remote);
        else
            qInfo().noquote() << info.localVersion << "没有新版本或者跳过" << remote;
    } catch (const nlohmann::json::parse_error &error) {
        qWarning().noquote() << "解析发生错误parse error at byte " + QString::number(error.byte);
        return false;
    } catch (const nlohmann::json::exception &error) {
        // A reply of another shape: no object where one is expected, a version as text, no notes.
        qInfo().noquote() << "Update page not understood:" << error.what();
        return false;
    }
    return info.hasNewVersion;
}

QFuture<void> showUpdateDialog()
{
    if (Prompts::isNonInteractive())
        return QtFuture::makeReadyFuture();
    // The application version has to be a plain decimal such as "2.9"; text that is no number
    // gives 0.0.
    const double local = QCoreApplication::applicationVersion().toDouble();
    auto *info = new UpdateInfo(local);
    g_updateInfo = info;
    // Passing the application object as context moves the continuation to its thread. The record
    // must outlive both lambdas, which hold its bare pointer.
    return QtConcurrent::run([info] { return requestLatestVersion(*info); })
        .then(QCoreApplication::instance(), [info](bool found) {
            if (found)
                presentUpdate(*info);
        });
}
