/*
 * Joins a configured host and a fixed path into the address of each page.
 */
#include "account/web_addresses.h"

#include "model/global_constants.h"

namespace WebAddresses {

QString resetPasswordPage()
{
    QString host = GlobalConstants::settingValue(GlobalConstants::WEB_TOOLS_HOST_KEY).toString().trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host + QStringLiteral("/resetpassword");
}

QString agreementPage()
{
    return QString::fromStdString(GlobalConstants::webHost())
           + QStringLiteral("/%e7%94%a8%e6%88%b7%e5%8d%8f%e8%ae%ae");
}

} // namespace WebAddresses
