#pragma once
// Pages of the maker's web sites that the account dialogs link to.

#include <QString>

namespace WebAddresses {

// The reset-password page on the web-tools site (setting "web/toolsHost") + "/resetpassword".
QString resetPasswordPage();

// The user agreement on the web host (setting "web/host"): the path is the UTF-8 percent-encoding
// of the Chinese words for "user agreement".
QString agreementPage();

} // namespace WebAddresses
